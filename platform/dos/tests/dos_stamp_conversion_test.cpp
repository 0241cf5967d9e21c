#include "platform/dos/dos_stamp_conversion.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "tests/support/host_files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_command.h"

namespace dos {
namespace {

class StampConversion : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// The words of a directory entry for the inputs of the tests below. The layout itself (hours in
// bits 11-15, minutes 5-10, seconds / 2 in 0-4; years since 1980 in 9-15, month 5-8, day 0-4)
// is pinned by HostTimesBecomeLocalWordsInTwoSecondSteps with words written out.
std::uint16_t TimeWord(int h, int m, int s) { return static_cast<std::uint16_t>(h << 11 | m << 5 | s / 2); }
std::uint16_t DateWord(int y, int mo, int d) {
    return static_cast<std::uint16_t>((y - 1980) << 9 | mo << 5 | d);
}

TEST_F(StampConversion, HostTimesBecomeLocalWordsInTwoSecondSteps) {
    // 2024-02-29 13:45:31 UTC: 13:45:30 and 2024-02-29.
    EXPECT_EQ(HostTimeToDosWords(1709214331), (DosWords{0x6DAF, 0x585D}));
    // 1980-01-01 00:00:00 and 2107-12-31 23:59:59 (23:59:58) are the ends of what a stamp holds.
    EXPECT_EQ(HostTimeToDosWords(315532800), (DosWords{0x0000, 0x0021}));
    EXPECT_EQ(HostTimeToDosWords(4354819199), (DosWords{0xBF7D, 0xFF9F}));
}

TEST_F(StampConversion, TimesOutsideTheDosRangeReadAsTheInvalidStamp) {
    for (std::time_t outside : {std::time_t{157766400} /* 1975 */, std::time_t{315532799},
                                std::time_t{4354819200}, std::time_t{4417977600} /* 2110 */}) {
        EXPECT_EQ(HostTimeToDosWords(outside), DosWords{}) << outside;
    }
}

TEST_F(StampConversion, WordsRoundTripThroughHostTime) {
    for (auto [time, date] : {std::pair{TimeWord(0, 0, 0), DateWord(1980, 1, 1)},
                              std::pair{TimeWord(23, 59, 58), DateWord(2107, 12, 31)},
                              std::pair{TimeWord(12, 30, 14), DateWord(2000, 2, 29)}}) {
        const auto host = DosWordsToHostTime(time, date);
        ASSERT_TRUE(host);
        EXPECT_EQ(HostTimeToDosWords(*host), (DosWords{time, date}));
    }
}

TEST_F(StampConversion, RefusesWordsThatAreNoRealDateOrTime) {
    const std::uint16_t goodTime = TimeWord(12, 0, 0);
    const std::uint16_t goodDate = DateWord(2024, 5, 1);
    const std::pair<std::uint16_t, std::uint16_t> bad[] = {
        {goodTime, 0},                              // month 0, day 0
        {goodTime, DateWord(2024, 0, 1)},           // month 0
        {goodTime, DateWord(2024, 13, 1)},          // month 13
        {goodTime, DateWord(2024, 5, 0)},           // day 0
        {goodTime, DateWord(2023, 2, 29)},          // not a leap year
        {goodTime, DateWord(2100, 2, 29)},          // century year
        {goodTime, DateWord(2024, 4, 31)},
        {TimeWord(24, 0, 0), goodDate},
        {TimeWord(12, 60, 0), goodDate},
        {static_cast<std::uint16_t>(goodTime | 30), goodDate},  // 60 seconds
    };
    for (auto [time, date] : bad) {
        EXPECT_FALSE(AreValidDosWords(time, date)) << std::hex << time << " " << date;
        EXPECT_FALSE(DosWordsToHostTime(time, date)) << std::hex << time << " " << date;
    }
    EXPECT_TRUE(AreValidDosWords(goodTime, DateWord(2000, 2, 29)));
}

// The conversions against the C library's own mktime and localtime_r, in zones with daylight
// saving time (one of 30 minutes), with a 45-minute offset and without, over every quarter hour
// of 2026: any shortcut in the conversion that drifts from the library, around a transition or
// elsewhere, shows here. The named zones need the host's zone files; the rule strings stand for
// the same 2026 rules without them.
struct ZoneCase {
    const char* label;
    const char* tz;
    bool needsZoneFile;
};

class StampConversionInZone : public ::testing::TestWithParam<ZoneCase> {
protected:
    void SetUp() override {
        const ZoneCase& zone = GetParam();
        if (zone.needsZoneFile) {
            struct stat st{};
            const std::string file = std::string("/usr/share/zoneinfo/") + (zone.tz + 1);
            if (::stat(file.c_str(), &st) != 0) GTEST_SKIP() << "no zone file " << file;
        }
        if (zone.tz == nullptr) {
            unsetenv("TZ");  // the machine's own zone, /etc/localtime
        } else {
            setenv("TZ", zone.tz, 1);
        }
        tzset();
    }
    void TearDown() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// The words of the local time that the C library gives for when.
DosWords LibraryLocalWords(std::time_t when) {
    const bbs_test::LocalTime local = bbs_test::LibraryLocalTime(when);
    return {TimeWord(local.hour, local.minute, local.second),
            DateWord(local.year, local.month, local.day)};
}

constexpr std::time_t kStartOf2026Utc = 1767225600;  // 2026-01-01 00:00:00 UTC

TEST_P(StampConversionInZone, LocalWordsGiveWhatMktimeGivesAllYear) {
    int compared = 0;
    for (int dayOfYear = 0; dayOfYear < 365; ++dayOfYear) {
        std::tm noon{};
        const std::time_t dayStart = kStartOf2026Utc + dayOfYear * 86400;
        gmtime_r(&dayStart, &noon);
        const int year = noon.tm_year + 1900, month = noon.tm_mon + 1, day = noon.tm_mday;
        const std::uint16_t date = DateWord(year, month, day);
        for (int hour = 0; hour < 24; ++hour) {
            for (int minute : {0, 15, 30, 45, 59}) {
                const int second = minute == 59 ? 58 : 0;
                const std::uint16_t time = TimeWord(hour, minute, second);
                const auto converted = DosWordsToHostTime(time, date);
                ASSERT_TRUE(converted) << std::hex << time << " " << date;
                ASSERT_EQ(*converted,
                          bbs_test::LibraryLocalSeconds({year, month, day, hour, minute, second}))
                    << std::hex << time << " " << date;
                // Asked again: the same answer.
                ASSERT_EQ(DosWordsToHostTime(time, date), converted);
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 365 * 24 * 5);
}

TEST_P(StampConversionInZone, HostTimesGiveTheWordsOfLocaltimeAllYear) {
    for (std::time_t when = kStartOf2026Utc; when < kStartOf2026Utc + 365 * 86400; when += 15 * 60 + 1) {
        ASSERT_EQ(HostTimeToDosWords(when), LibraryLocalWords(when)) << when;
    }
}

// The instants in 2026 at which the zone's offset changes, as localtime_r tells them.
std::vector<std::time_t> OffsetChangesOf2026() {
    std::vector<std::time_t> changes;
    const auto offsetAt = [](std::time_t when) {
        std::tm local{};
        localtime_r(&when, &local);
        return local.tm_gmtoff;
    };
    for (std::time_t hour = kStartOf2026Utc; hour < kStartOf2026Utc + 365 * 86400; hour += 3600) {
        if (offsetAt(hour) == offsetAt(hour + 3600)) continue;
        std::time_t before = hour, after = hour + 3600;  // the change lies in (before, after]
        while (after - before > 1) {
            const std::time_t middle = before + (after - before) / 2;
            (offsetAt(middle) == offsetAt(before) ? before : after) = middle;
        }
        changes.push_back(after);
    }
    return changes;
}

// Every second of the half hour on either side of each change of the offset, in the orders a
// find's records may come in: forwards, backwards, and leaping across the change and back.
TEST_P(StampConversionInZone, HostTimesAroundEachChangeGiveTheWordsOfLocaltimeEverySecond) {
    const auto changes = OffsetChangesOf2026();
    for (const std::time_t change : changes) {
        SCOPED_TRACE(change);
        for (std::time_t when = change - 1800; when <= change + 1800; ++when) {
            ASSERT_EQ(HostTimeToDosWords(when), LibraryLocalWords(when)) << when;
        }
        for (std::time_t when = change + 1800; when >= change - 1800; --when) {
            ASSERT_EQ(HostTimeToDosWords(when), LibraryLocalWords(when)) << when;
        }
        for (std::time_t away = 1800; away >= 0; --away) {
            for (const std::time_t when : {change - away, change - away, change + away - 1,
                                           change + away - 1}) {
                ASSERT_EQ(HostTimeToDosWords(when), LibraryLocalWords(when)) << when;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, StampConversionInZone,
    ::testing::Values(ZoneCase{"UTC", "UTC0", false}, ZoneCase{"Unset", nullptr, false},
                      ZoneCase{"Berlin", ":Europe/Berlin", true},
                      ZoneCase{"NewYork", ":America/New_York", true},
                      ZoneCase{"LordHowe", ":Australia/Lord_Howe", true},
                      ZoneCase{"Kathmandu", ":Asia/Kathmandu", true},
                      ZoneCase{"BerlinRule", "CET-1CEST,M3.5.0,M10.5.0/3", false},
                      ZoneCase{"NewYorkRule", "EST5EDT,M3.2.0,M11.1.0", false},
                      ZoneCase{"LordHoweRule", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", false},
                      ZoneCase{"KathmanduRule", "<+0545>-5:45", false},
                      ZoneCase{"Adelaide", ":Australia/Adelaide", true},
                      ZoneCase{"AdelaideRule", "ACST-9:30ACDT,M10.1.0,M4.1.0/3", false},
                      // Changes at seconds that no slot of a quarter of an hour starts at.
                      ZoneCase{"OddSecondsRule", "<+0930>-9:30<+1030>-10:30,M10.1.0/2:07:13,M4.1.0/3:07:13", false}),
    [](const ::testing::TestParamInfo<ZoneCase>& zoneInfo) { return std::string(zoneInfo.param.label); });

// A local time in the spring-forward gap does not exist: it is taken with the offset before the
// transition and reads back that much later. One in the repeated autumn hour reads back as
// itself. Words (zone, date, asked, read back).
struct TransitionCase {
    const char* tz;
    int year, month, day, hour, minute;
    int readHour, readMinute;
};

class StampConversionAtTransition : public ::testing::TestWithParam<TransitionCase> {
protected:
    void SetUp() override {
        setenv("TZ", GetParam().tz, 1);
        tzset();
    }
    void TearDown() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_P(StampConversionAtTransition, ReadsBackAsTheLibraryResolvesIt) {
    const TransitionCase& c = GetParam();
    const std::uint16_t date = DateWord(c.year, c.month, c.day);
    const std::uint16_t time = TimeWord(c.hour, c.minute, 0);
    const auto when = DosWordsToHostTime(time, date);
    ASSERT_TRUE(when);
    EXPECT_EQ(*when, bbs_test::LibraryLocalSeconds({c.year, c.month, c.day, c.hour, c.minute, 0}));
    EXPECT_EQ(HostTimeToDosWords(*when), (DosWords{TimeWord(c.readHour, c.readMinute, 0), date}));
}

INSTANTIATE_TEST_SUITE_P(
    Transitions2026, StampConversionAtTransition,
    ::testing::Values(TransitionCase{"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 3, 29, 2, 30, 3, 30},
                      TransitionCase{"CET-1CEST,M3.5.0,M10.5.0/3", 2026, 10, 25, 2, 30, 2, 30},
                      TransitionCase{"EST5EDT,M3.2.0,M11.1.0", 2026, 3, 8, 2, 30, 3, 30},
                      TransitionCase{"EST5EDT,M3.2.0,M11.1.0", 2026, 11, 1, 1, 30, 1, 30},
                      TransitionCase{"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 2026, 10, 4, 2, 15, 2, 45},
                      TransitionCase{"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 2026, 4, 5, 1, 45, 1, 45}));

// The same words asked under one zone after another: each answer is that zone's, also when the
// process changes TZ without calling tzset (mktime takes a changed TZ up by itself), and after TZ
// is removed from the environment.
TEST_F(StampConversion, FollowsEveryChangeOfTheZone) {
    const std::uint16_t date = DateWord(2026, 7, 1);
    const std::uint16_t time = TimeWord(12, 0, 0);
    const std::time_t noonUtc = 1782907200;  // 2026-07-01 12:00:00 UTC
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    EXPECT_EQ(DosWordsToHostTime(time, date), noonUtc - 2 * 3600);
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    EXPECT_EQ(DosWordsToHostTime(time, date), noonUtc + 4 * 3600);
    setenv("TZ", "<+0545>-5:45", 1);
    EXPECT_EQ(DosWordsToHostTime(time, date), noonUtc - (5 * 3600 + 45 * 60));
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    EXPECT_EQ(DosWordsToHostTime(time, date), noonUtc - 2 * 3600);
    unsetenv("TZ");
    EXPECT_EQ(DosWordsToHostTime(time, date), bbs_test::LibraryLocalSeconds({2026, 7, 1, 12, 0, 0}));
    setenv("TZ", "", 1);  // empty: UTC
    EXPECT_EQ(DosWordsToHostTime(time, date), noonUtc);
    setenv("TZ", "UTC", 1);
}

// Host times taken apart under one zone after another: each answer is that zone's, whatever
// was kept of the zone before (TZ changed with tzset, as the library's localtime_r needs).
TEST_F(StampConversion, HostTimesFollowEveryChangeOfTheZone) {
    const std::time_t when = 1782907200;  // 2026-07-01 12:00:00 UTC
    for (const char* tz : {"CET-1CEST,M3.5.0,M10.5.0/3", "<+0545>-5:45", "",
                           static_cast<const char*>(nullptr), "ACST-9:30ACDT,M10.1.0,M4.1.0/3",
                           "UTC"}) {
        SCOPED_TRACE(tz == nullptr ? "unset" : tz);
        if (tz == nullptr) {
            unsetenv("TZ");
        } else {
            setenv("TZ", tz, 1);
        }
        tzset();
        for (int again = 0; again < 3; ++again) {
            ASSERT_EQ(HostTimeToDosWords(when), LibraryLocalWords(when));
            ASSERT_EQ(HostTimeToDosWords(when + 60), LibraryLocalWords(when + 60));
        }
    }
}

// Run by the test below in a process of its own under strace, with TZ unset: the same words
// converted again and again, as a touch run converts its one stamp for every file.
TEST(DISABLED_StampConversionUnderStrace, ConvertsTheSameWordsAgainAndAgain) {
    unsetenv("TZ");
    const std::uint16_t date = DateWord(2026, 12, 22);
    const std::uint16_t time = TimeWord(9, 30, 0);
    const auto first = DosWordsToHostTime(time, date);
    ASSERT_TRUE(first);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(DosWordsToHostTime(time, date), first);
}

// With TZ unset, mktime examines /etc/localtime at every call (a system call per stamped file);
// converting the same words again must not.
TEST(StampConversionSystemCalls, SameWordsWithTzUnsetLeaveTheZoneFileAloneAfterTheFirst) {
    if (!bbs_test::HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const bbs_test::ScratchDir scratch;
    const std::string log = scratch.File("trace.txt");
    // TZ removed; LeakSanitizer stops the world with ptrace, which it cannot while strace traces
    // the process.
    const auto run = bbs_test::RunProgram(
        {"strace", "-f", "-qq", "-o", log, self, "--gtest_also_run_disabled_tests",
         "--gtest_filter=DISABLED_StampConversionUnderStrace.*"},
        scratch.path(), {"TZ", "ASAN_OPTIONS=detect_leaks=0"});
    std::ifstream trace(log);
    int zoneFileCalls = 0;
    int lines = 0;
    for (std::string line; std::getline(trace, line); ++lines) {
        if (line.find("/etc/localtime") != std::string::npos) ++zoneFileCalls;
    }
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_GT(lines, 0) << "no trace written";
    // The first conversion reads the zone (an open, and mktime's own stat); 200 more add nothing.
    EXPECT_LE(zoneFileCalls, 3);
}

}  // namespace
}  // namespace dos
