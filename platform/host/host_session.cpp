#include "platform/host/host_session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/dos_lost_answers.h"
#include "platform/dos/dos_machine.h"
#include "platform/dos/dos_stale_claims.h"
#include "platform/host/config_file.h"
#include "platform/host/keyboard_codes.h"
#include "platform/host/service_table.h"

namespace host {

namespace {

constexpr const char* kHostSource = "host";
// Every so many events the host path is swept for claims left behind; one found at two sweeps
// in a row is put back (a claim lives a few requests to the file server).
constexpr int kClaimSweepEvents = 10;
// The longest a lost answer is asked about again (within half the grace, if that is shorter).
constexpr std::chrono::milliseconds kLostAnswerBound{4000};
// The caller record: the name at byte 4, then room as a fixed record of the host would have.
constexpr std::size_t kCallerRecordMinimum = 64;

std::string HexWord(std::uint16_t word) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", unsigned{word});
    return text;
}

}  // namespace

// stem() drops just the last extension, so "a.b.so" gives "A.B". Only ASCII letters are raised,
// whatever the locale.
std::string DefaultModuleName(const std::string& moduleFile) {
    std::string name = std::filesystem::path(moduleFile).stem().string();
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

HostSession::HostSession(SessionSettings settings)
    : settings_(std::move(settings)),
      bios_(std::make_unique<bios::DataArea>()),
      output_(settings_.echoCallerOutput ? STDOUT_FILENO : -1) {}

std::string FormatSummary(int runs, bool loggedOff, std::string_view logoffBy,
                          std::string_view keyboard, int unfinished) {
    std::string out = "--- bbshost summary ---\n";
    out += "runs: " + std::to_string(runs) + "\n";
    if (unfinished > 0) out += "not finished: event " + std::to_string(unfinished) + "\n";
    out += std::string("logged off: ") + (loggedOff ? "yes" : "no") + "\n";
    if (loggedOff) out += "logoff by: " + std::string(logoffBy) + "\n";
    out += "local keyboard: " + std::string(keyboard) + "\n";
    return out;
}

HostSession::~HostSession() {
    if (started_) dos::SetSettlementLog({});
    UnloadModule();
    UnbindSession(this);
}

void HostSession::UnloadModule() {
    if (!module_.IsOpen()) return;
    Note(WorkerActivity::unloading);  // the unload runs the module's destructors
    module_.Close();
}

Result<void> HostSession::OpenModule() {
    if (status_ != nullptr) status_->loadSequence.fetch_add(1, std::memory_order_relaxed);
    Note(WorkerActivity::loading);
    Result<void> opened = module_.Open(settings_.module);
    if (status_ != nullptr) status_->loadSequence.fetch_add(1, std::memory_order_relaxed);
    return opened;
}

Result<void> HostSession::Start() {
    if (started_) return Problem{kExitBadCommandLine, "the session has been started already"};
    // One step after the other: a step that fails ends the start before the next is taken.
    if (auto step = CheckHostPath(); !step) return step;
    if (auto step = ReadConfiguration(); !step) return step;
    Result<dos::MachineConfig> machine = ReadMachineEnvironment();
    if (!machine) return std::move(machine).Error();
    if (auto step = OpenLog(); !step) return step;
    hostPathWatch_.Start(settings_.hostPath);
    if (const auto& line = hostPathWatch_.StartLine()) TellHostPath(*line);
    // From here a start that fails leaves no log it made and wrote nothing to.
    if (auto step = LoadModule(); !step) {
        log_.RemoveIfCreatedEmpty();
        return step;
    }
    if (!BindSession(this)) {
        module_.Close();
        log_.RemoveIfCreatedEmpty();
        return Problem{kExitBadCommandLine, "another host session runs in this process"};
    }
    ConfigureMachine(std::move(machine).Value());
    // A lost answer is asked about again for at most half the grace that an event under way
    // has to end in (4 s at most): settled before a sweep of another node could take a claim
    // over (two sweeps, ten events apart).
    lostAnswerBound_ = std::min<std::chrono::milliseconds>(settings_.grace / 2, kLostAnswerBound);
    dos::SetLostAnswerBound(lostAnswerBound_);
    // Told while the DOS machine is locked (the lines are kept, and logged once it is not).
    dos::SetSettlementLog([this](std::string_view line) { settlementLines_.emplace_back(line); });
    answersLostSeen_ = dos::HostAnswersLost();
    FillVariables();
    TypeKeys();
    started_ = true;
    return Done();
}

Result<void> HostSession::CheckHostPath() const {
    struct stat st{};
    if (settings_.hostPath.empty() || ::stat(settings_.hostPath.c_str(), &st) != 0) {
        // A mount whose file server does not answer is no missing directory: the session
        // starts, and the host path's watch says so at once and again when it is back.
        if (!settings_.hostPath.empty() && dos::IsAnswerLostError(errno)) return Done();
        if (!settings_.hostPath.empty() && errno != ENOENT && errno != ENOTDIR) {
            return Problem{kExitBadHostPath, "host path " + settings_.hostPath +
                                                 ": cannot be reached: " + std::strerror(errno)};
        }
        return Problem{kExitBadHostPath, "host path " + settings_.hostPath + ": does not exist"};
    }
    if (!S_ISDIR(st.st_mode)) {
        return Problem{kExitBadHostPath, "host path " + settings_.hostPath + ": is not a directory"};
    }
    return Done();
}

Result<void> HostSession::ReadConfiguration() {
    if (!settings_.config) return Done();  // every read is a miss
    const std::string& file = *settings_.config;
    Result<std::string> text = ReadConfigFile(file);
    if (!text) {
        return Problem{kExitBadConfig, "configuration file " + file + ": " + text.Error().text};
    }
    auto parsed = ParseIni(text.Value());
    if (!parsed) {
        const IniError& error = parsed.Error();
        return Problem{kExitBadConfig, "configuration file " + file + ": line " +
                                           std::to_string(error.line) + ": " + error.problem};
    }
    config_ = std::move(parsed).Value();
    return Done();
}

Result<dos::MachineConfig> HostSession::ReadMachineEnvironment() const {
    auto machine = dos::ConfigFromEnvironment();
    if (!machine) {
        return Problem{kExitBadCommandLine, "DOS machine environment: " + machine.Error().text};
    }
    return std::move(machine).Value();
}

Result<void> HostSession::OpenLog() {
    if (auto opened = log_.Open(settings_.log); !opened) {
        return Problem{kExitBadLog, "log file " + settings_.log +
                                        ": cannot be opened for appending: " + opened.Error().text};
    }
    return Done();
}

Result<void> HostSession::LoadModule() {
    if (auto loaded = OpenModule(); !loaded) {
        return Problem{kExitBadModule, "module " + settings_.module + ": " + loaded.Error().text};
    }
    return Done();
}

void HostSession::ConfigureMachine(dos::MachineConfig machine) {
    if (machine.pinnedClock) {
        // The clock is copied out before the machine is moved away below. Without a pinned clock
        // advancePinnedClock_ stays empty, which is how AdvanceClock knows to sleep.
        dos::PinnedClock clock = *machine.pinnedClock;
        advancePinnedClock_ = [clock](std::chrono::seconds by) mutable { clock.Advance(by); };
    }
    dos::ConfigureMachine(std::move(machine));
}

// The block holds raw pointers into the members filled here, so these must not be resized or
// reassigned afterwards while the module may still use them.
void HostSession::FillVariables() {
    moduleName_ = settings_.name.empty() ? DefaultModuleName(settings_.module) : settings_.name;
    // Room for the offset, the name and a NUL, but at least 64 bytes: "Sysop" needs 4 + 5 + 1 = 10
    // and gets 64, a 60-character name gets 65. The zero fill supplies the terminator.
    callerRecord_.assign(std::max(kCallerRecordMinimum,
                                  kCallerNameOffset + settings_.caller.size() + 1), '\0');
    std::memcpy(callerRecord_.data() + kCallerNameOffset, settings_.caller.data(),
                settings_.caller.size());
    menuName_ = settings_.menu;
    hostPathText_ = settings_.hostPath;
    if (hostPathText_.back() != '/') hostPathText_ += '/';
    variables_ = VariableBlock{};
    variables_.entry[kVarCallerRecord] = callerRecord_.data();
    variables_.entry[kVarMenuName] = menuName_.data();
    variables_.entry[kVarHostPath] = hostPathText_.data();
}

void HostSession::TypeKeys() {
    for (const char c : settings_.keys) {
        if (!bios_->StoreKeystroke(KeystrokeFor(c))) {
            LogLine(kHostSource, "local keyboard: ring full, keystroke " +
                                     HexWord(KeystrokeFor(c)) + " dropped");
        }
    }
}

bool HostSession::RunEvent() {
    if (!started_ || loggedOff_ || eventCount_ >= settings_.runs) return false;

    WatchHostPath();
    EventRecord record{EventEnd::finished, 0, {}};
    if (status_ != nullptr) status_->event.store(eventCount_ + 1, std::memory_order_relaxed);
    Result<void> loaded = module_.IsOpen() ? Done() : OpenModule();
    if (!loaded) {
        LogLine(kHostSource, "module " + settings_.module + ": " + loaded.Error().text);
        record.end = EventEnd::notLoaded;
    } else {
        // A fresh argv each time: the module may change its arguments in place.
        std::vector<std::string> texts;
        texts.push_back(moduleName_);
        texts.insert(texts.end(), settings_.args.begin(), settings_.args.end());
        std::vector<char*> argv;
        for (std::string& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        try {
            Note(WorkerActivity::calling);
            record.returnCode = module_.Entry()(&TheServiceTable(), &variables_, &ThePlatform(),
                                                static_cast<std::int16_t>(texts.size()),
                                                argv.data());
            record.end = record.returnCode == kStayResident ? EventEnd::resident
                                                            : EventEnd::finished;
        } catch (const EmptySlotCall&) {
            record.end = EventEnd::aborted;  // the slot has logged it
        } catch (...) {
            LogLine(kHostSource, "module call ended by an exception it did not handle");
            record.end = EventEnd::aborted;
        }
        if (record.end != EventEnd::resident) UnloadModule();
    }
    Note(WorkerActivity::between);
    LogSettlements();

    while (auto word = bios_->ReadKeystroke()) record.localKeyboard.push_back(*word);
    ++eventCount_;
    keyboardReads_.Add(eventCount_, record.localKeyboard);
    if (logoffStarted_) loggedOff_ = true;
    if (Over()) SettleBeforeTheEnd();
    NoteEventEnd(record);
    lastEvent_ = std::move(record);
    return true;
}

void HostSession::NoteEventEnd(const EventRecord& record) {
    if (status_ == nullptr) return;
    SessionStatus& status = *status_;
    if (!record.localKeyboard.empty() && !status.keyboardCut.load(std::memory_order_relaxed)) {
        // The entry this event adds to the summary's list, appended while the room lasts.
        std::string entry = status.keyboardLength.load(std::memory_order_relaxed) > 0 ? "; " : "";
        entry += std::to_string(eventCount_) + ":";
        for (const std::uint16_t word : record.localKeyboard) entry += " " + HexWord(word);
        const std::uint32_t length = status.keyboardLength.load(std::memory_order_relaxed);
        if (length + entry.size() <= SessionStatus::kKeyboardRoom) {
            std::memcpy(status.keyboard + length, entry.data(), entry.size());
            status.keyboardLength.store(length + static_cast<std::uint32_t>(entry.size()),
                                        std::memory_order_release);
        } else {
            status.keyboardCut.store(true, std::memory_order_release);
        }
    }
    if (loggedOff_) status.loggedOff.store(true, std::memory_order_release);
    status.runs.store(eventCount_, std::memory_order_release);
}

void HostSession::TellHostPath(const std::string& line) {
    LogLine(kHostSource, line);
    std::fprintf(stderr, "bbshost: %s\n", line.c_str());
}

void HostSession::WatchHostPath() {
    const std::uint64_t lost = dos::HostAnswersLost();
    if (auto line = hostPathWatch_.Check(lost != answersLostSeen_)) TellHostPath(*line);
    answersLostSeen_ = lost;
    // This node's own claims whose answers were lost at an earlier event (none: no call).
    dos::SettleRecordedClaims();
    LogSettlements();
    // Claims that a node on another machine left when it ended (network file systems only).
    if (eventCount_ % kClaimSweepEvents == 0) {
        for (const std::string& line : dos::PutBackStaleClaimsUnder(settings_.hostPath)) {
            LogLine(kHostSource, line);
        }
    }
}

void HostSession::LogSettlements() {
    for (const std::string& line : settlementLines_) LogLine(kHostSource, line);
    settlementLines_.clear();
}

void HostSession::SettleBeforeTheEnd() {
    std::size_t left = dos::SettleRecordedClaims();
    // The last event's own: asked again for the bound, then left to the sweep of another node.
    const auto deadline = std::chrono::steady_clock::now() + lostAnswerBound_;
    while (left != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        left = dos::SettleRecordedClaims();
    }
    LogSettlements();
    if (left != 0) {
        LogLine(kHostSource, std::to_string(left) + (left == 1 ? " claim" : " claims") +
                                 " whose answers were lost could not be settled before the "
                                 "session's end; a sweep of another node puts them back");
    }
}

void HostSession::RunAll() {
    while (RunEvent()) {
        if (Over()) break;
        AdvanceClock();
    }
}

void HostSession::AdvanceClock() { std::this_thread::sleep_for(PauseBeforeNextEvent()); }

std::chrono::seconds HostSession::PauseBeforeNextEvent() {
    if (settings_.every.count() <= 0) return std::chrono::seconds(0);
    if (!advancePinnedClock_) return settings_.every;
    advancePinnedClock_(settings_.every);
    if (status_ != nullptr) {
        status_->clockAdvanced.fetch_add(settings_.every.count(), std::memory_order_relaxed);
    }
    return std::chrono::seconds(0);
}

std::string HostSession::Summary() const {
    // Only the events after which something was read are listed, so a long quiet session
    // keeps a short line.
    return FormatSummary(eventCount_, loggedOff_, logoffBy_, keyboardReads_.SummaryText());
}

void HostSession::SendToCaller(std::string_view text) {
    output_.Send(text);
    if (status_ != nullptr && !text.empty()) {
        status_->outputAtLineStart.store(output_.AtLineStart(), std::memory_order_relaxed);
        if (output_.Failed()) status_->outputFailed.store(true, std::memory_order_relaxed);
    }
}

void HostSession::LogLine(std::string_view source, std::string_view text) {
    log_.Write(source, text);
    if (status_ != nullptr && log_.Dropped() != 0) {
        status_->logLinesDropped.store(log_.Dropped(), std::memory_order_relaxed);
    }
}

void HostSession::RequestLogoff(std::string_view requester) {
    logoffStarted_ = true;
    logoffBy_ = std::string(requester);
    NoteLogoffBy();
    LogLine(kHostSource, "logoff of " + settings_.caller + " requested by " + logoffBy_);
}

void HostSession::FinishLogoff() {
    if (!logoffStarted_) {
        logoffStarted_ = true;
        logoffBy_ = moduleName_;
        NoteLogoffBy();
    }
    LogLine(kHostSource, settings_.caller + " logged off");
}

void HostSession::NoteLogoffBy() {
    if (status_ == nullptr) return;
    const std::size_t length = std::min(logoffBy_.size(), SessionStatus::kNameRoom);
    std::memcpy(status_->logoffBy, logoffBy_.data(), length);
    status_->logoffByLength.store(static_cast<std::uint32_t>(length), std::memory_order_release);
}

std::uint8_t HostSession::ReadConfig(const char* section, const char* key, char* buffer,
                                     std::int16_t size) {
    if (buffer == nullptr || size < 1) return 0;
    // Emptied before the lookups, so every return of 0 from here on leaves an empty text. A null
    // buffer or a size below 1 is turned away above with nothing written.
    buffer[0] = '\0';
    if (section == nullptr || key == nullptr) return 0;
    const auto value = config_.Find(section, key);
    if (!value) return 0;
    // One byte is kept for the NUL: size 8 takes 7 characters. A longer value is refused whole,
    // not cut, while an empty value counts as found.
    if (value->size() > static_cast<std::size_t>(size - 1)) {
        LogLine(kHostSource, std::string("configuration value of ") + key + " in [" + section +
                                 "] is longer than " + std::to_string(size - 1) +
                                 " characters: refused");
        return 0;
    }
    std::memcpy(buffer, value->data(), value->size());
    buffer[value->size()] = '\0';
    return 1;
}

}  // namespace host
