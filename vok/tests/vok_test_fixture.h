// Runs the touch tool in-process: a real temporary directory as the current directory (and as
// drive A), a pinned DOS clock, TZ=UTC, and a text console model that the tests inspect.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/text_console.h"
#include "platform/dos/dos_machine.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/vok_result_lines.h"

struct LocalFields {
    int year, month, day, hour, minute, second;
    bool operator==(const LocalFields&) const = default;
};
std::ostream& operator<<(std::ostream& out, const LocalFields& f);

// The outcomes of result lines as a screen row shows them (tests/support/vok_result_lines.h).
inline const std::string kOk = bbs_test::ShownText(bbs_test::kVokOk);
inline const std::string kFailed = bbs_test::ShownText(bbs_test::kVokFailed);
inline const std::string kStampNotSet = bbs_test::ShownText(bbs_test::kVokStampNotSet);

// A result line as read back from the screen.
struct ReportedLine {
    std::string outcome;
    std::string name;
    bool operator==(const ReportedLine&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ReportedLine& line);

class VokFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Maps drive A onto a subdirectory of the temporary directory (made here).
    void MapDriveA(const std::string& subdirectory);

    // Pins the DOS clock at a local date and time (the fixture starts at 2024-06-15 12:00:00).
    void PinClock(const dos::LocalDateTime& at);
    // A clock that starts at a local date and time and moves on by a hundredth of a second
    // after every read (each run starts it afresh), so that reads can straddle midnight.
    void TickClock(const dos::LocalDateTime& start);

    // Runs VokMain on args (without the program name) inside a DOS program, on a fresh console
    // model of width x height; returns the exit code. The model stays in screen.
    int RunVok(const std::vector<std::string>& args, int width = 80, int height = 25);

    // Host-side access to the temporary directory, independent of the DOS layer.
    std::string HostPath(const std::string& name) const;
    void WriteHostFile(const std::string& name, const std::string& content) const;
    std::string ReadHostFile(const std::string& name) const;
    bool HostExists(const std::string& name) const;
    void MakeHostDirectory(const std::string& name) const;
    void MakeReadOnly(const std::string& name) const;
    // The modification time, as local fields.
    LocalFields HostStamp(const std::string& name) const;
    void SetHostStamp(const std::string& name, const LocalFields& at) const;

    // The result lines in the output window (rows 5 to H - 2), each as outcome text and name;
    // a name that wrapped, or stands on the row after a long outcome text, is joined up.
    std::vector<ReportedLine> ResultLines() const;

    // The text of a screen row (trailing blanks removed) and the attribute of one cell.
    std::string Row(int row) const;
    std::uint8_t AttrAt(int row, int column) const;
    // The character and attribute of each cell of row from column first to last all equal.
    bool RowSpan(int row, int first, int last, std::uint8_t attribute) const;

    // The temporary directory, also the current directory; it goes after TearDown.
    bbs_test::ScratchDir scratch_;
    std::string directory = scratch_.path().string();
    std::unique_ptr<console::TextConsole> screen;

private:
    void Configure();

    std::string previousDirectory_;
    std::string driveA_;
    dos::LocalDateTime clockAt_{2024, 6, 15, 12, 0, 0, 0};
    bool ticking_ = false;
};

// The stamp that the fixture's clock gives with +5 minutes.
inline constexpr LocalFields kNoonPlusFive{2024, 6, 15, 12, 5, 0};
