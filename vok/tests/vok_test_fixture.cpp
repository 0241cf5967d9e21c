/*
 * Gives each test a controlled DOS machine around the touch tool and reads the effects back from
 * host files and the screen. The drive and clock members hold the wanted setup; MapDriveA,
 * PinClock and TickClock change them, and Configure rebuilds the whole machine from them. RunVok
 * configures once more, resets the tool's run state and leaves a new screen behind, so Row,
 * AttrAt, RowSpan and ResultLines need a run first. ResultLines folds the screen rows back into
 * pairs of outcome and name.
 */
#include "vok_test_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/console/console_installation.h"
#include "platform/dos/dos_services.h"
#include "tests/support/host_files.h"
#include "vok/vok_clock_requests.h"
#include "vok/vok_main.h"
#include "vok/vok_run_state.h"

namespace fs = std::filesystem;

std::ostream& operator<<(std::ostream& out, const LocalFields& f) {
    return out << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour << ':' << f.minute
               << ':' << f.second;
}

void VokFixture::SetUp() {
    setenv("TZ", "UTC", 1);
    // localtime_r in HostStamp need not reread TZ by itself, so the new zone is put into effect
    // here.
    tzset();
    InstallVokClockRequests();
    // Saved before the change of directory, because TearDown goes back to it.
    previousDirectory_ = fs::current_path().string();
    fs::current_path(directory);
    PinClock(clockAt_);
}

void VokFixture::TearDown() {
    screen.reset();
    // The machine configuration outlives the fixture object, so the default one replaces this
    // test's drive and clock.
    dos::ConfigureMachine(dos::MachineConfig{});
    if (!previousDirectory_.empty()) {
        fs::current_path(previousDirectory_);
    }
}

// The mapping lasts for later runs, since driveA_ is kept and Configure applies it each time.
void VokFixture::MapDriveA(const std::string& subdirectory) {
    MakeHostDirectory(subdirectory);
    driveA_ = HostPath(subdirectory);
    Configure();
}

void VokFixture::PinClock(const dos::LocalDateTime& at) {
    clockAt_ = at;
    ticking_ = false;
    Configure();
}

void VokFixture::TickClock(const dos::LocalDateTime& start) {
    clockAt_ = start;
    ticking_ = true;
    Configure();
}

// Starts from an empty configuration on each call, so nothing set earlier survives unless a member
// still holds it.
void VokFixture::Configure() {
    dos::PinnedClock clock(clockAt_);
    dos::MachineConfig config;
    if (!driveA_.empty()) {
        config.drives['A'] = driveA_;
    }
    config.clock = clock.AsClock();
    config.pinnedClock = clock;
    if (ticking_) {
        // Hundredths counted on from the start, carried into the date by the host's calendar.
        const std::time_t start =
            bbs_test::UtcSeconds({clockAt_.year, clockAt_.month, clockAt_.day, clockAt_.hour,
                                  clockAt_.minute, clockAt_.second});
        const long long startHundredths =
            static_cast<long long>(start) * 100 + clockAt_.hundredths;
        // The count is shared by all copies of the lambda, so copying the clock does not start it
        // over; a new Configure does.
        auto reads = std::make_shared<long long>(0);
        config.clock = [startHundredths, reads]() -> std::optional<dos::LocalDateTime> {
            // The first read gives the start itself. From 23:59:59.99 the second read is one
            // hundredth later, 00:00:00.00 on the next day.
            const long long now = startHundredths + (*reads)++;
            const time_t seconds = static_cast<time_t>(now / 100);
            std::tm fields{};
            gmtime_r(&seconds, &fields);
            return dos::LocalDateTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                                      fields.tm_hour, fields.tm_min, fields.tm_sec,
                                      static_cast<int>(now % 100)};
        };
        config.pinnedClock.reset();
    }
    dos::ConfigureMachine(config);
}

int VokFixture::RunVok(const std::vector<std::string>& args, int width, int height) {
    // A fresh machine per run, as a new process would have.
    Configure();
    ResetVokRun();
    screen = std::make_unique<console::TextConsole>(width, height, 7);
    // Declared after the screen is made, so the installation ends on return while the screen stays
    // for the test to inspect.
    console::ConsoleInstallation installed(*screen);
    // argv as the start-up gives it: writable, terminated texts.
    std::vector<std::vector<char>> texts;
    texts.emplace_back(std::vector<char>{'V', 'O', 'K', '\0'});
    for (const auto& a : args) {
        texts.emplace_back(a.begin(), a.end());
        texts.back().push_back('\0');
    }
    // Pointers are taken only once texts is complete. Two arguments give argc 3, and the closing
    // null pointer is not counted.
    std::vector<char*> argv;
    for (auto& t : texts) {
        argv.push_back(t.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(texts.size());
    return dos::RunProgram([&] { return VokMain(argc, argv.data()); });
}

std::string VokFixture::HostPath(const std::string& name) const { return directory + "/" + name; }

void VokFixture::WriteHostFile(const std::string& name, const std::string& content) const {
    bbs_test::WriteFile(HostPath(name), content);
}

std::string VokFixture::ReadHostFile(const std::string& name) const {
    return bbs_test::ReadWholeFile(HostPath(name));
}

bool VokFixture::HostExists(const std::string& name) const {
    std::error_code ignored;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing. An error gives false instead of an exception.
    return fs::exists(fs::symlink_status(HostPath(name), ignored));
}

void VokFixture::MakeHostDirectory(const std::string& name) const {
    fs::create_directories(HostPath(name));
}

void VokFixture::MakeReadOnly(const std::string& name) const { bbs_test::MakeReadOnly(HostPath(name)); }

// A missing file fails the test without stopping it, and the caller gets all-zero fields.
LocalFields VokFixture::HostStamp(const std::string& name) const {
    struct stat info {};
    if (stat(HostPath(name).c_str(), &info) != 0) {
        ADD_FAILURE() << "no file " << name;
        return {};
    }
    std::tm local{};
    localtime_r(&info.st_mtime, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour, local.tm_min, local.tm_sec};
}

void VokFixture::SetHostStamp(const std::string& name, const LocalFields& at) const {
    bbs_test::StampFile(HostPath(name), {at.year, at.month, at.day, at.hour, at.minute, at.second});
}

std::string VokFixture::Row(int row) const { return screen->RowText(row); }

std::uint8_t VokFixture::AttrAt(int row, int column) const {
    return screen->At(row, column).attribute;
}

// An empty span, with first greater than last, gives true.
bool VokFixture::RowSpan(int row, int first, int last, std::uint8_t attribute) const {
    for (int c = first; c <= last; ++c) {
        if (screen->At(row, c).attribute != attribute) {
            return false;
        }
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const ReportedLine& line) {
    return out << '[' << line.outcome << "|" << line.name << ']';
}

std::vector<ReportedLine> VokFixture::ResultLines() const {
    std::vector<ReportedLine> lines;
    const int nameColumn = static_cast<int>(bbs_test::kVokNameColumn);
    // On a 25-row screen this reads rows 5 to 23.
    for (int row = 5; row <= screen->Height() - 2; ++row) {
        std::string text = Row(row);
        if (text.empty()) {
            continue;
        }
        // The name column counts from 1: if it were 14, head would be the first 13 characters and
        // tail would start at index 13.
        std::string head = text.substr(0, nameColumn - 1);
        std::string tail = text.size() >= nameColumn ? text.substr(nameColumn - 1) : "";
        if (const bbs_test::VokOutcome* outcome = bbs_test::OutcomeStarting(text)) {
            const std::string shown = bbs_test::ShownText(*outcome);
            // Such an outcome reaches the name column, so cutting there could split it; the cut is
            // made at its own length instead.
            if (shown.size() >= static_cast<std::size_t>(nameColumn - 1)) {
                // A long outcome: anything after it on its row belongs to the name.
                lines.push_back({shown, text.substr(shown.size())});
                while (!lines.back().name.empty() && lines.back().name.front() == ' ') {
                    lines.back().name.erase(0, 1);
                }
                continue;
            }
            while (!head.empty() && head.back() == ' ') {
                head.pop_back();
            }
            lines.push_back({head, tail});
        } else if (!lines.empty() && head.find_first_not_of(' ') == std::string::npos) {
            lines.back().name += tail;  // the name on the row after a long outcome text
        } else if (!lines.empty()) {
            lines.back().name += text;  // a name that wrapped past the last column
        } else {
            // Text before the first outcome is kept under "?", so an unexpected row shows up in a
            // comparison.
            lines.push_back({"?", text});
        }
    }
    return lines;
}
