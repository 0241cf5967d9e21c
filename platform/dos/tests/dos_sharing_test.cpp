/*
 * Checks the two steps that decide whether a file may be opened alongside another open:
 * DecodeOpenMode splits the mode byte into access and sharing, and SharingAllows compares an
 * existing open with a wanted one.
 */
#include "platform/dos/dos_sharing.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_services.h"

namespace dos {
namespace {

TEST(Sharing, DecodesAccessAndSharingAndRefusesUnknownCodes) {
    // No expectation below is 9, so a decode that left a field unwritten would fail.
    OpenMode mode{9, 9};
    EXPECT_EQ(DecodeOpenMode(0x42, mode), kSuccess);
    EXPECT_EQ(mode.access, kAccessReadWrite);
    EXPECT_EQ(mode.sharing, kShareDenyNone);
    EXPECT_EQ(DecodeOpenMode(0x80 | 0x20, mode), kSuccess);  // inheritance bit is ignored
    EXPECT_EQ(mode.sharing, kShareDenyWrite);
    // 0x03 and 0x07 hold an access code above 2, 0x50 and 0x70 a sharing code above 0x40, and 0x08
    // and 0x4B set bit 3. A refusal must leave the caller's mode as it was.
    for (std::uint8_t bad : {0x03, 0x07, 0x50, 0x70, 0x08, 0x4B}) {
        OpenMode untouched{1, 0x10};
        EXPECT_EQ(DecodeOpenMode(bad, untouched), kInvalidAccessCode) << int(bad);
        EXPECT_EQ(untouched.access, 1);
        EXPECT_EQ(untouched.sharing, 0x10);
    }
}

TEST(Sharing, OpensCoexistOnlyWhenNeitherDeniesTheOther) {
    struct Case {
        OpenMode existing, wanted;
        bool allowed;
    };
    // The check runs both ways: the wanted access against what the existing open denies, and the
    // existing access against what the newcomer denies. In the last two rows a newcomer denying
    // writes is refused beside a read/write open but admitted beside a read-only one.
    const Case cases[] = {
        {{kAccessReadWrite, kShareDenyNone}, {kAccessReadWrite, kShareDenyNone}, true},
        {{kAccessRead, kShareDenyNone}, {kAccessReadWrite, kShareCompatibility}, true},
        {{kAccessRead, kShareDenyWrite}, {kAccessRead, kShareDenyNone}, true},
        {{kAccessRead, kShareDenyWrite}, {kAccessReadWrite, kShareDenyNone}, false},
        {{kAccessRead, kShareDenyAll}, {kAccessRead, kShareDenyNone}, false},
        {{kAccessWrite, kShareDenyRead}, {kAccessWrite, kShareDenyNone}, true},
        {{kAccessWrite, kShareDenyRead}, {kAccessRead, kShareDenyNone}, false},
        {{kAccessReadWrite, kShareDenyNone}, {kAccessRead, kShareDenyWrite}, false},
        {{kAccessRead, kShareDenyNone}, {kAccessRead, kShareDenyWrite}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SharingAllows(c.existing, c.wanted), c.allowed)
            << int(c.existing.access) << "/" << int(c.existing.sharing) << " then "
            << int(c.wanted.access) << "/" << int(c.wanted.sharing);
    }
}

}  // namespace
}  // namespace dos
