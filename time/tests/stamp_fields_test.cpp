#include "time/stamp_fields.h"

#include <gtest/gtest.h>

namespace {

struct Fields {
    std::uint16_t year, month, day, hour, minute, second;
};

Fields Apart(const DosTimestamp& ts) {
    Fields f{};
    TakeStampApart(ts, f.year, f.month, f.day, f.hour, f.minute, f.second);
    return f;
}

// Fields and the words of a DOS directory entry that hold them, written out: the time word has
// the hours in bits 11-15, the minutes in 5-10 and the seconds / 2 in 0-4; the date word the
// years since 1980 in bits 9-15, the month in 5-8 and the day in 0-4.
TEST(StampFields, PutsFieldsIntoTheDirectoryEntryWordsAndTakesThemOut) {
    struct Case {
        Fields fields;
        std::uint16_t time, date;
    };
    const Case cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 0x0000, 0x0021},
        {{2107, 12, 31, 23, 59, 58}, 0xBF7D, 0xFF9F},
        {{1994, 7, 15, 12, 0, 59}, 0x601D, 0x1CEF},  // the odd second is lost
        {{2038, 1, 19, 3, 14, 7}, 0x19C3, 0x7433},
        {{2000, 2, 29, 19, 30, 1}, 0x9BC0, 0x285D},
    };
    for (const Case& c : cases) {
        const Fields& in = c.fields;
        DosTimestamp ts{0, 0};
        PutStampTogether(ts, in.year, in.month, in.day, in.hour, in.minute, in.second);
        EXPECT_EQ(ts.time, c.time) << in.year;
        EXPECT_EQ(ts.date, c.date) << in.year;
        const Fields out = Apart(DosTimestamp{c.time, c.date});
        EXPECT_EQ(out.year, in.year);
        EXPECT_EQ(out.month, in.month);
        EXPECT_EQ(out.day, in.day);
        EXPECT_EQ(out.hour, in.hour);
        EXPECT_EQ(out.minute, in.minute);
        EXPECT_EQ(out.second, in.second & ~1u) << in.year;
    }
}

TEST(StampFields, ClearsEachFieldBeforeWritingIt) {
    DosTimestamp ts{0xFFFF, 0xFFFF};
    PutStampTogether(ts, 1980, 1, 1, 0, 0, 0);
    EXPECT_EQ(ts.time, 0);
    EXPECT_EQ(ts.date, 0x0021);  // 1980-01-01
}

TEST(StampFields, MasksValuesToTheirFieldWidths) {
    DosTimestamp ts{0, 0};
    // 1979 - 1980 wraps modulo 128 to 127: the year 2107. Hour 32 masks to 0.
    PutStampTogether(ts, 1979, 12, 31, 32, 59, 58);
    const Fields f = Apart(ts);
    EXPECT_EQ(f.year, 2107);
    EXPECT_EQ(f.hour, 0);
    EXPECT_EQ(f.minute, 59);
    // A month of 17 must not spill into the year bits.
    PutStampDate(ts, 2000, 17, 1);
    EXPECT_EQ(Apart(ts).year, 2000);
    EXPECT_EQ(Apart(ts).month, 1);
}

TEST(StampFields, SingleFieldWritersLeaveTheOtherWordAlone) {
    DosTimestamp ts{0x1234, 0x5678};
    PutStampTime(ts, 1, 2, 4);
    EXPECT_EQ(ts.date, 0x5678);
    PutStampDate(ts, 1990, 3, 4);
    EXPECT_EQ(ts.time, 0x0842);  // 01:02:04
}

}  // namespace
