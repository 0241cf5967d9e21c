// One caller's session at the stand-in BBS host: the library behind bbshost, usable in-process.
//
//   host::SessionSettings settings;            // what the command line gives
//   settings.module = "nodrix.so"; settings.hostPath = dir;
//   host::HostSession session(settings);
//   if (auto started = session.Start(); !started) { ... started.Error().exitCode, .text ... }
//   while (session.RunEvent()) {}             // or session.RunAll()
//   session.Summary();
//
// Start checks the host path, reads the configuration file, opens the log, configures the DOS
// machine from the environment (DOS_DRIVES, DOS_CLOCK), feeds the --keys keystrokes into the
// BIOS keyboard ring and loads the module once to check it has its entry.
//
// An event calls the module's entry once with a fresh copy of argv. A module that returns
// 0xFFFF stays loaded with its static data; any other result unloads it, and the next event
// loads it anew. A call that ends at an empty service slot (or by any exception the module
// lets out) is logged and the module is unloaded. After each event the host reads its local
// keyboard: every keystroke waiting in the ring is taken and kept in LocalKeyboard(). A logoff
// (slot 160 or 136) ends the session once the module's call returns.
//
// The module reaches the session through process-wide service functions, so at most one
// session may be started in a process at a time; Start refuses a second. The module's code runs
// in the calling process: bbshost runs a session in a worker process of its own
// (session_worker.h, session_supervisor.h).
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios/bios_data_area.h"
#include "platform/dos/dos_machine.h"
#include "platform/host/caller_output.h"
#include "platform/host/host_log.h"
#include "platform/host/host_path_watch.h"
#include "platform/host/host_result.h"
#include "platform/host/ini_config.h"
#include "platform/host/keyboard_reads.h"
#include "platform/host/module_library.h"
#include "platform/host/plugin_abi.h"
#include "platform/host/session_status.h"

namespace host {

// Exit codes of bbshost.
inline constexpr int kExitSessionRan = 0;
inline constexpr int kExitBadCommandLine = 2;
inline constexpr int kExitBadModule = 3;
inline constexpr int kExitBadConfig = 4;
inline constexpr int kExitBadHostPath = 5;
inline constexpr int kExitBadLog = 6;
inline constexpr int kExitOutputFailed = 7;  // the session ran, but standard output failed
// A session ended by a signal: 128 + the first signal's number, as a shell reports it.
inline constexpr int kExitEndedBySighup = 128 + SIGHUP;
inline constexpr int kExitEndedBySigint = 128 + SIGINT;
inline constexpr int kExitEndedBySigquit = 128 + SIGQUIT;
inline constexpr int kExitEndedBySigterm = 128 + SIGTERM;
inline constexpr int ExitCodeOfSignal(int signal) { return 128 + signal; }

inline constexpr std::chrono::milliseconds kDefaultGrace{10000};

struct SessionSettings {
    std::string module;                  // the plug-in file
    std::string hostPath;                // a directory; '/' is appended when missing
    std::string name;                    // argv[0]; empty: the module file's stem, upper-cased
    std::string caller = "Sysop";
    std::string menu = "MAIN";
    std::optional<std::string> config;   // without one, every configuration read is a miss
    std::string log = "bbshost.log";
    int runs = 1;
    std::chrono::seconds every{0};
    // After the first SIGTERM, SIGINT or SIGHUP, how long the event under way may take to
    // finish before the worker is killed.
    std::chrono::milliseconds grace{kDefaultGrace};
    std::string keys;                    // typed at the local keyboard before the first event
    std::vector<std::string> args;       // argv[1..]
    bool echoCallerOutput = true;        // caller output to stdout as it happens
};

// How one event ended.
enum class EventEnd {
    resident,   // the module returned 0xFFFF and stays loaded
    finished,   // the module returned another code and was unloaded
    aborted,    // the call ended at an empty slot or by an exception; the module was unloaded
    notLoaded,  // the module could not be loaded again for this event
};

struct EventRecord {
    EventEnd end;
    std::uint16_t returnCode;                  // the entry's result (0 unless it returned)
    std::vector<std::uint16_t> localKeyboard;  // keystrokes the host read after the event
};

// The summary block (see docs/host.md) from what it is made of; keyboard is the list of the
// "local keyboard:" line ("none" when nothing was read). unfinished is the number of an event
// that began and did not finish (counted in runs), 0 when every event counted finished.
std::string FormatSummary(int runs, bool loggedOff, std::string_view logoffBy,
                          std::string_view keyboard, int unfinished = 0);

// The module's argv[0] when none is given: the file name without directory and extension,
// upper-cased ("build/nodrix.so" -> "NODRIX").
std::string DefaultModuleName(const std::string& moduleFile);

class HostSession {
public:
    explicit HostSession(SessionSettings settings);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Prepares the session (see above): done when it is ready, else why not, with bbshost's
    // exit code for it.
    Result<void> Start();

    // Runs the next event. Returns false (and runs nothing) when the session is over: the
    // caller is logged off, the events are done, or Start has not succeeded.
    bool RunEvent();
    // Runs events until the session is over, moving the clock on by `every` between them: a
    // pinned DOS clock is advanced, else the host sleeps.
    void RunAll();
    // Moves the clock on by `every` before the next event: a pinned DOS clock is advanced and
    // nothing is left to wait; otherwise the time the caller has to wait in real time.
    std::chrono::seconds PauseBeforeNextEvent();
    // True when no further event will run: the caller is logged off or the events are done.
    bool Over() const { return loggedOff_ || eventCount_ >= settings_.runs; }
    // Unloads the module (running its destructors), as the end of the session does.
    void UnloadModule();

    // Keeps status (bbshost's worker's shared record, session_status.h) up to date from now
    // on: what runs, the events' end, the counts and what the summary needs. Plain stores, no
    // system call.
    void AttachStatus(SessionStatus* status) { status_ = status; }

    // The summary block printed at the end of bbshost (see docs/host.md).
    std::string Summary() const;

    bios::DataArea& Bios() { return *bios_; }
    // What was sent to the caller: streamed to stdout (with echoCallerOutput), never kept.
    CallerOutput& Output() { return output_; }
    const CallerOutput& Output() const { return output_; }
    // The number of events run, the last one's record (a default record before the first),
    // and the keystrokes read after the events that had any. A session keeps no record per
    // event, and the keystrokes only packed, as the summary needs them.
    int EventCount() const { return eventCount_; }
    const EventRecord& LastEvent() const { return lastEvent_; }
    std::vector<KeyboardRead> KeyboardReads() const { return keyboardReads_.All(); }
    bool LoggedOff() const { return loggedOff_; }
    bool ModuleLoaded() const { return module_.IsOpen(); }
    const SessionSettings& Settings() const { return settings_; }

    // Used by the service slots while the module runs.
    void SendToCaller(std::string_view text);
    void LogLine(std::string_view source, std::string_view text);
    void RequestLogoff(std::string_view requester);
    void FinishLogoff();
    // Slot 193 (see docs/host.md): 1 with the value in buffer, or 0 with an empty text there.
    std::uint8_t ReadConfig(const char* section, const char* key, char* buffer, std::int16_t size);
    const std::string& ModuleName() const { return moduleName_; }

private:
    // The steps of Start, in their order: each succeeds or says why the session cannot start,
    // with bbshost's exit code for it.
    Result<void> CheckHostPath() const;
    Result<void> ReadConfiguration();
    Result<dos::MachineConfig> ReadMachineEnvironment() const;
    Result<void> OpenLog();
    Result<void> LoadModule();  // once, to check it has its entry
    // Then, once the session is bound: the DOS machine, the variable block, the --keys.
    void ConfigureMachine(dos::MachineConfig machine);
    void FillVariables();
    // At each event: one stat of the host path (a line when it changed), and now and then the
    // sweep for claims left behind.
    void WatchHostPath();
    void TellHostPath(const std::string& line);  // in the log and on stderr
    // At the session's end: the claims whose lost answers are not settled yet, asked about
    // again for a bound, and a line for those left.
    void SettleBeforeTheEnd();
    void LogSettlements();  // the settlement lines kept since the last time
    void TypeKeys();

    void AdvanceClock();
    void Note(WorkerActivity activity) {
        if (status_ != nullptr) status_->activity.store(activity, std::memory_order_relaxed);
    }
    void NoteEventEnd(const EventRecord& record);
    void NoteLogoffBy();
    Result<void> OpenModule();  // the load, marked in the status for the supervisor's limit

    SessionStatus* status_ = nullptr;

    SessionSettings settings_;
    std::string moduleName_;
    std::unique_ptr<bios::DataArea> bios_;
    HostLog log_;
    IniConfig config_;
    ModuleLibrary module_;
    bool started_ = false;
    bool loggedOff_ = false;
    bool logoffStarted_ = false;
    std::string logoffBy_;
    CallerOutput output_;
    int eventCount_ = 0;
    EventRecord lastEvent_{EventEnd::finished, 0, {}};
    KeyboardReadLog keyboardReads_;
    HostPathWatch hostPathWatch_;
    std::uint64_t answersLostSeen_ = 0;  // dos::HostAnswersLost() at the last check
    std::vector<std::string> settlementLines_;
    std::chrono::milliseconds lostAnswerBound_{0};  // how long a lost answer is asked about
    std::function<void(std::chrono::seconds)> advancePinnedClock_;

    // What the variable block points at; kept for the whole session.
    std::vector<char> callerRecord_;
    std::string menuName_;
    std::string hostPathText_;
    VariableBlock variables_{};
};

}  // namespace host
