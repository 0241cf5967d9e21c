/*
 * Checks the ways a program ends: RunProgram hands back either the body's result or the code given
 * to Terminate, with no handle left open in both cases. Outside RunProgram, Terminate ends the
 * process itself.
 */
#include <gtest/gtest.h>

#include "dos_test_directory.h"
#include "platform/dos/dos_machine_state.h"
#include "platform/dos/dos_services.h"

namespace dos {
namespace {

TEST(Program, TerminateUnwindsToRunProgramWithTheCodeAndClosesHandles) {
    testing::TestMachine machine;
    machine.directory.Write("open.txt", "x");
    bool reachedAfterTerminate = false;
    const int code = RunProgram([&] {
        Handle handle = 0;
        // The results 1, 2 and 3 tell which step went wrong; the expected 100 can come only from
        // Terminate.
        if (OpenFile("C:\\OPEN.TXT", kAccessRead, handle) != kSuccess) return 1;
        if (CreateFile("C:\\MADE.TXT", 0, handle) != kSuccess) return 2;
        EXPECT_EQ(OpenHandleCount(), 2u);
        Terminate(100);
        reachedAfterTerminate = true;
        return 3;
    });
    EXPECT_EQ(code, 100);
    EXPECT_FALSE(reachedAfterTerminate);
    EXPECT_EQ(OpenHandleCount(), 0u);
}

TEST(Program, ReturnsTheBodysResultAndClosesWhatItLeftOpen) {
    testing::TestMachine machine;
    machine.directory.Write("left.txt", "x");
    const int code = RunProgram([] {
        Handle handle = 0;
        return OpenFile("C:\\LEFT.TXT", kAccessRead, handle) == kSuccess ? 7 : 1;
    });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(OpenHandleCount(), 0u);
}

TEST(Program, TerminateOutsideAProgramEndsTheProcessWithTheCode) {
    // EXPECT_EXIT runs the statement in a child process, so the test run itself survives the exit.
    EXPECT_EXIT(Terminate(42), ::testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace dos
