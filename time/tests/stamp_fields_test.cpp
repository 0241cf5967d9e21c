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

TEST(StampFields, RoundTripKeepsEveryFieldButTheOddSecond) {
    const Fields cases[] = {
        {1980, 1, 1, 0, 0, 0},      {2107, 12, 31, 23, 59, 58}, {1994, 7, 15, 12, 0, 59},
        {2038, 1, 19, 3, 14, 7},    {2000, 2, 29, 19, 30, 1},
    };
    for (const Fields& in : cases) {
        DosTimestamp ts{0, 0};
        PutStampTogether(ts, in.year, in.month, in.day, in.hour, in.minute, in.second);
        const Fields out = Apart(ts);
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
    EXPECT_EQ(ts.date, (1 << 5) | 1);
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
    EXPECT_EQ(ts.time, (1 << 11) | (2 << 5) | 2);
}

}  // namespace
