/*
 * Checks how text settings become a MachineConfig and how bad text is refused. ParseDriveMap is
 * tested directly; the fixture's tests set environment variables, call ConfigFromEnvironment and
 * look at the value or the error text. Environment and configured machine are process-wide, so the
 * fixture puts both back after each test.
 */
#include "platform/dos/dos_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/dos_services.h"

namespace dos {
namespace {

TEST(MachineConfig, ParsesDriveMaps) {
    // The lower-case d is stored under 'D', the slash ending its path is dropped, and the closing
    // ';' adds no third entry.
    const auto drives = ParseDriveMap("C=/srv/bbs;d=/tmp/x/;");
    ASSERT_TRUE(drives);
    EXPECT_EQ(drives->size(), 2u);
    EXPECT_EQ(drives->at('C'), "/srv/bbs");
    EXPECT_EQ(drives->at('D'), "/tmp/x");
    EXPECT_TRUE(ParseDriveMap("") && ParseDriveMap("")->empty());
    // In order: no '=', empty path, relative path, two-letter drive, digit as drive, one drive
    // given twice, ':' instead of '='.
    for (const char* bad : {"C", "C=", "C=relative/dir", "CC=/x", "1=/x", "C=/a;C=/b", "C:/x"}) {
        EXPECT_FALSE(ParseDriveMap(bad)) << bad;
    }
}

class EnvironmentConfig : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv("DOS_DRIVES");
        unsetenv("DOS_CLOCK");
        ConfigureMachine(MachineConfig{});
    }
};

TEST_F(EnvironmentConfig, ReadsDrivesAndAPinnedClock) {
    setenv("DOS_DRIVES", "C=/srv/bbs", 1);
    setenv("DOS_CLOCK", "2024-05-01 12:00:00", 1);
    auto config = ConfigFromEnvironment();
    ASSERT_TRUE(config) << config.Error().text;
    EXPECT_EQ(config.Value().drives.at('C'), "/srv/bbs");
    ASSERT_TRUE(config.Value().pinnedClock);
    // Copied out before the config is moved from. Advancing this copy must still move the
    // machine's clock: 12:00:00 plus 90 seconds reads 12:01:30.
    PinnedClock pinned = *config.Value().pinnedClock;
    ConfigureMachine(std::move(config).Value());
    pinned.Advance(std::chrono::seconds(90));
    SystemTime time{};
    ASSERT_EQ(GetSystemTime(time), kSuccess);
    EXPECT_EQ(time.hour, 12);
    EXPECT_EQ(time.minute, 1);
    EXPECT_EQ(time.second, 30);
}

TEST_F(EnvironmentConfig, NamesTheSettingThatCannotBeRead) {
    setenv("DOS_CLOCK", "tomorrow", 1);
    const auto badClock = ConfigFromEnvironment();
    ASSERT_FALSE(badClock);
    EXPECT_NE(badClock.Error().text.find("DOS_CLOCK"), std::string::npos);
    // Without this the clock's error could hide the one expected for the drives.
    unsetenv("DOS_CLOCK");
    setenv("DOS_DRIVES", "C=srv", 1);
    const auto badDrives = ConfigFromEnvironment();
    ASSERT_FALSE(badDrives);
    EXPECT_NE(badDrives.Error().text.find("DOS_DRIVES"), std::string::npos);
}

}  // namespace
}  // namespace dos
