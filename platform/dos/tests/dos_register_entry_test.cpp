/*
 * Exercises RunFunction, the entry that takes a call as a set of registers: the function number in
 * the high byte of ax, arguments and results in the other registers, failure as carry plus an
 * error code in ax. A handle from OpenFile is valid here, and one closed here is closed for
 * CloseFile too, so both ways in work on the same handles.
 */
#include <gtest/gtest.h>

#include "dos_test_directory.h"
#include "platform/dos/dos_services.h"

namespace dos {
namespace {

Registers WithAx(std::uint16_t ax) {
    Registers regs{};
    regs.ax = ax;
    return regs;
}

TEST(RegisterEntry, RunsDateAndTimeIntoTheirRegisters) {
    testing::TestMachine machine;  // 2024-05-01 12:00:00, a Wednesday
    Registers regs = WithAx(0x2A00);
    // Set beforehand to show that a successful call clears carry.
    regs.cflag = 1;
    RunFunction(regs);
    EXPECT_FALSE(regs.carry());
    EXPECT_EQ(regs.cx, 2024);
    EXPECT_EQ(regs.dh(), 5);
    EXPECT_EQ(regs.dl(), 1);
    // Weekdays count from Sunday as 0, so Wednesday is 3.
    EXPECT_EQ(regs.al(), 3);

    machine.directory.Write("x", "");
    regs = WithAx(0x2C00);
    RunFunction(regs);
    EXPECT_FALSE(regs.carry());
    EXPECT_EQ(regs.ch(), 12);
    EXPECT_EQ(regs.cl(), 0);
    EXPECT_EQ(regs.dh(), 0);
    EXPECT_EQ(regs.dl(), 0);
}

TEST(RegisterEntry, SetsCarryAndTheErrorCodeOnFailure) {
    testing::TestMachine machine;
    // A clock that yields no time makes the time function fail.
    SetClock([] { return std::optional<LocalDateTime>{}; });
    Registers regs = WithAx(0x2C00);
    RunFunction(regs);
    EXPECT_TRUE(regs.carry());
    EXPECT_NE(regs.ax, 0);

    regs = WithAx(0x3E00);
    regs.bx = 77;
    RunFunction(regs);
    EXPECT_TRUE(regs.carry());
    EXPECT_EQ(regs.ax, kInvalidHandle);

    // Calls this entry does not serve. 0x5702 is one past the get (0) and set (1) subfunctions
    // used below, and 0x3D42 is refused although 0x42 is by itself a valid open mode.
    for (std::uint16_t ax : {0x4300, 0x3D42, 0x5702, 0x0900, 0xFF00}) {
        regs = WithAx(ax);
        RunFunction(regs);
        EXPECT_TRUE(regs.carry()) << std::hex << ax;
        EXPECT_EQ(regs.ax, kInvalidFunction) << std::hex << ax;
    }
}

TEST(RegisterEntry, SetsAndGetsAFileStampThroughAHandleAndCloses) {
    testing::TestMachine machine;
    machine.directory.Write("sema.now", "");
    Handle handle = 0;
    ASSERT_EQ(OpenFile("C:\\SEMA.NOW", kAccessReadWrite | kShareDenyNone, handle), kSuccess);
    Registers regs = WithAx(0x5701);
    regs.bx = handle;
    // Time is 10 << 11 | 30 << 5 = 0x5000 + 0x3C0; date is (2024 - 1980) << 9 | 5 << 5 | 1 =
    // 0x5800 + 0xA0 + 1.
    regs.cx = 0x53C0;  // 10:30:00
    regs.dx = 0x58A1;  // 2024-05-01
    RunFunction(regs);
    EXPECT_FALSE(regs.carry());
    regs = WithAx(0x5700);
    regs.bx = handle;
    RunFunction(regs);
    EXPECT_FALSE(regs.carry());
    EXPECT_EQ(regs.cx, 0x53C0);
    EXPECT_EQ(regs.dx, 0x58A1);
    regs = WithAx(0x5701);
    regs.bx = handle;
    // A zero time word is midnight and valid; the zero date has month 0 and day 0, so the date
    // causes the refusal. The handle stays open, as the close below succeeds.
    regs.dx = 0;
    RunFunction(regs);
    EXPECT_TRUE(regs.carry());
    EXPECT_EQ(regs.ax, kInvalidData);
    regs = WithAx(0x3E00);
    regs.bx = handle;
    RunFunction(regs);
    EXPECT_FALSE(regs.carry());
    EXPECT_EQ(CloseFile(handle), kInvalidHandle);
}

}  // namespace
}  // namespace dos
