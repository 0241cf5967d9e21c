/*
 * Checks the text services at their edges by calling them directly, with no module or service
 * table between. CopyTextMaxNeverWritesBeyondN fills its buffer with '#' first, so a byte the
 * service must not touch is known by still holding it. ByteAndTextHelpers runs on a single buffer
 * where each step expects what the one before left, so its steps cannot be reordered.
 */
#include "platform/host/text_services.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(TextServices, UpperCaseChangesOnlyAsciiLetters) {
    struct Case {
        std::int16_t in, out;
    } cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'`', '`'}, {'{', '{'}, {'0', '0'}, {0, 0},
        // Code-page letters arrive sign-extended and come back unchanged.
        {static_cast<std::int16_t>(-108) /* 0x94 */, static_cast<std::int16_t>(-108)},
        {static_cast<std::int16_t>(0xFFE1 - 0x10000), static_cast<std::int16_t>(0xFFE1 - 0x10000)},
        // Only the low byte is judged; the high byte stays.
        {static_cast<std::int16_t>(0x0161), static_cast<std::int16_t>(0x0141)},
    };
    for (const Case& c : cases) EXPECT_EQ(host::ServiceUpperCase(c.in), c.out) << c.in;
}

// Only a text that begins with a digit has a value: blanks and signs give 0.
TEST(TextServices, DecimalValueTakesTheLeadingDigitsAndKeepsTheLow16Bits) {
    // Larger numbers wrap at 65536: 70000 - 65536 is 4464, and 99999999999 is 0x174876E7FF, of
    // which 0xE7FF remains.
    struct Case {
        const char* text;
        std::int16_t value;
    } cases[] = {
        {"90", 90}, {"  \t120", 0}, {"-5", 0}, {"+7", 0}, {"42abc", 42}, {"abc", 0},
        {"", 0}, {"-", 0}, {" - 5", 0}, {"  7", 0}, {"7 ", 7}, {"32767", 32767},
        {"32768", -32768}, {"65536", 0}, {"70000", 4464},
        {"99999999999", static_cast<std::int16_t>(0xE7FF)}, {nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::ServiceDecimalValue(c.text), c.value) << (c.text ? c.text : "null");
    }
}

TEST(TextServices, CopyTextMaxNeverWritesBeyondN) {
    char buffer[14];
    std::memset(buffer, '#', sizeof buffer);
    // EXPECT_EQ compares the two char pointers by address, but prints their text on a failure;
    // this terminator ends that text.
    buffer[13] = '\0';
    // The source has 14 characters, so the first 12 end at "NO" and byte 12 keeps its '#': no
    // terminator is added.
    EXPECT_EQ(host::ServiceCopyTextMax(buffer, "D:\\SEMA\\X.NOW-", 12), buffer);
    EXPECT_EQ(std::string(buffer, 13), std::string("D:\\SEMA\\X.NO#"));

    std::memset(buffer, '#', sizeof buffer);
    host::ServiceCopyTextMax(buffer, "AB", 5);  // shorter: the rest of n filled with zeros
    // The explicit length 6 is needed, as a string built from the literal alone would stop at the
    // first zero after "AB".
    EXPECT_EQ(std::string(buffer, 6), std::string("AB\0\0\0#", 6));

    std::memset(buffer, '#', sizeof buffer);
    host::ServiceCopyTextMax(buffer, "AB", 0);
    host::ServiceCopyTextMax(buffer, "AB", -1);
    EXPECT_EQ(buffer[0], '#');
}

TEST(TextServices, ByteAndTextHelpers) {
    char buffer[16] = "";
    host::ServiceCopyText(buffer, "/bbs/");
    // 5 and 10 characters plus the terminator fill the 16 bytes exactly.
    host::ServiceAppendText(buffer, "NODRIX.NOW");
    EXPECT_STREQ(buffer, "/bbs/NODRIX.NOW");
    EXPECT_EQ(host::ServiceTextLength(buffer), 15u);
    EXPECT_EQ(host::ServiceFindCharacter(buffer, '.'), buffer + 11);
    EXPECT_EQ(host::ServiceFindCharacter(buffer, ':'), nullptr);
    EXPECT_EQ(host::ServiceFindCharacter(buffer, 0), buffer + 15);

    // Three bytes are replaced and the fourth is still the 's' of "/bbs/".
    host::ServiceFillBytes(buffer, 0x141, 3);  // the low byte 0x41
    EXPECT_EQ(std::string(buffer, 4), "AAAs");
    host::ServiceFillBytes(buffer, 'x', -4);
    EXPECT_EQ(buffer[0], 'A');
    // A plain forward copy would spread the first 'A' over all the bytes and lose the 's'.
    host::ServiceCopyBytes(buffer + 1, buffer, 4);  // overlapping
    EXPECT_EQ(std::string(buffer, 5), "AAAAs");
}

TEST(TextServices, ArithmeticNeverOverflows) {
    EXPECT_EQ(host::ServiceMultiply(120, 60), 7200);
    EXPECT_EQ(host::ServiceMultiply(-3, 7), -21);
    EXPECT_EQ(host::ServiceMultiply(65536, 65536), 0);  // low 32 bits
    // The true product, 2147483648, is one above the largest 32-bit value and wraps back to the
    // smallest.
    EXPECT_EQ(host::ServiceMultiply(-2147483647 - 1, -1), -2147483647 - 1);
    EXPECT_EQ(host::ServiceModulo(7205, 60), 5);
    EXPECT_EQ(host::ServiceModulo(5, 0), 0);
    EXPECT_EQ(host::ServiceModulo(-2147483647 - 1, -1), 0);
}

}  // namespace
