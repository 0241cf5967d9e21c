/*
 * Calls TouchFile directly with a stamp that DOS refuses, then checks the reported line, the
 * unchanged host file and the handle left in vokRun.
 */
#include "vok/touch_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/console/console_installation.h"
#include "platform/dos/dos_services.h"
#include "vok/vok_run_state.h"
#include "vok_test_fixture.h"

namespace {

class TouchFileTest : public VokFixture {
protected:
    void Touch(const char* name) {
        std::strcpy(vokRun.nameBuffer, name);
        screen = std::make_unique<console::TextConsole>(80, 25, 7);
        // The installation ends when Touch returns, but screen belongs to the fixture, so
        // ResultLines can still read it.
        console::ConsoleInstallation installed(*screen);
        screen->SetWindow(1, 5, 80, 23);
        TouchFile(vokRun.nameBuffer);
    }
};

TEST_F(TouchFileTest, ReportsAStampThatDosRefusesAndClosesTheFile) {
    const LocalFields old{2001, 2, 3, 4, 5, 6};
    WriteHostFile("SEMA.NOW", "kept");
    SetHostStamp("SEMA.NOW", old);
    ResetVokRun();
    vokRun.shiftedStamp = DosTimestamp{0, 0};  // month 0, day 0: no date DOS can set
    Touch("SEMA.NOW");
    EXPECT_EQ(ResultLines(), (std::vector<ReportedLine>{{kStampNotSet, "SEMA.NOW"}}));
    EXPECT_EQ(HostStamp("SEMA.NOW"), old);
    EXPECT_EQ(ReadHostFile("SEMA.NOW"), "kept");
    // A second close must find the handle invalid, which shows that TouchFile had already closed
    // it.
    EXPECT_EQ(dos::CloseFile(vokRun.fileHandle), dos::kInvalidHandle);
}

}  // namespace
