/*
 * Checks the formatter that turns a log call's format and arguments into one line of text. Each
 * case in the table holds a format, the arguments in the order they are read and the exact text
 * expected, and a single test body runs them all. The cases cover printf's conversions on 32-bit
 * values, the stop at the first unknown conversion, the width limit and the escaping of control
 * characters.
 */
#include "platform/host/log_format.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using host::LogArgument;

// One row of the table. The name also becomes part of the test's name, so it must be unique and
// made of letters and digits only.
struct FormatCase {
    const char* name;
    std::string format;
    // A star in the format takes an argument of its own before the value: [%*d] with 4 and 1 reads
    // the width 4 first and gives [   1].
    std::vector<LogArgument> arguments;
    // Control characters appear here in their escaped form, so a newline in an argument is
    // expected as the four characters \x0A.
    std::string expected;
};

// A failing case is named by its title, not by its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// Keeps the bit pattern and drops the sign, so -1 becomes 4294967295. The conversion in the format
// decides how the bits are read back: %ld gives -1 and %lu gives 4294967295.
constexpr std::uint32_t Bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }

class LogFormat : public testing::TestWithParam<FormatCase> {};

// A number argument, with the text and the pointer left null. Short sizes are cut by the formatter
// and not here: 70000 under %hd keeps its low 16 bits, 70000 - 65536 = 4464.
constexpr LogArgument N(std::int32_t value) { return {nullptr, Bits(value), nullptr}; }
// A text argument. It holds only the pointer, so the characters must outlive the case, as string
// literals do. A null pointer is allowed and is expected to print as (null).
constexpr LogArgument T(const char* text) { return {text, 0, nullptr}; }

TEST_P(LogFormat, FormatsAsPrintfWouldAndStopsAtAnUnknownConversion) {
    const FormatCase& c = GetParam();
    // Hands the arguments out one after another. A format that asks for more than there are gets
    // empty ones: the case without arguments expects (null) for %s, 0 for %ld and (nil) for %p.
    host::ArrayLogArguments arguments(c.arguments);
    // The whole text is compared, so padding, escapes and whatever follows an unknown conversion
    // have to match to the character.
    EXPECT_EQ(host::FormatLogText(c.format, arguments), c.expected);
}

// The expected texts are what the C library's printf gives for the same format and values
// (with %ld as 32 bits, and %p of the one pointer below).
INSTANTIATE_TEST_SUITE_P(
    Cases, LogFormat,
    testing::Values(
        FormatCase{"Text", "[%s] shown to %s", {T("A.TXT"), T("Sysop")}, "[A.TXT] shown to Sysop"},
        FormatCase{"NullText", "%s!", {T(nullptr)}, "(null)!"},
        FormatCase{"Signed", "%ld %ld %ld", {N(-300), N(-2147483647 - 1), N(2147483647)},
                   "-300 -2147483648 2147483647"},
        FormatCase{"Unsigned", "%lu %lu", {N(-1), N(7200)}, "4294967295 7200"},
        FormatCase{"SameBitsSignedAndUnsigned", "%ld/%lu", {N(-1), N(-1)}, "-1/4294967295"},
        FormatCase{"IntegerConversions", "%d %i %u %x %X %o", {N(-42), N(42), N(-1), N(255), N(255), N(8)},
                   "-42 42 4294967295 ff FF 10"},
        FormatCase{"LongHexAndOctal", "%lx %lX %lo", {N(-1), N(48879), N(64)}, "ffffffff BEEF 100"},
        FormatCase{"ShortSizes", "%hd %hu %hhd %hhu %hx", {N(70000), N(-1), N(200), N(-1), N(0x12345)},
                   "4464 65535 -56 255 2345"},
        FormatCase{"Character", "[%c%c] [%3c] [%-3c]", {N('O'), N('K'), N('x'), N('y')},
                   "[OK] [  x] [y  ]"},
        FormatCase{"CharacterZeroIsEscaped", "[%c]", {N(0)}, "[\\x00]"},
        FormatCase{"Width", "[%5d] [%-5d] [%05d] [%5s] [%-5s]", {N(42), N(42), N(-42), T("ab"), T("ab")},
                   "[   42] [42   ] [-0042] [   ab] [ab   ]"},
        FormatCase{"Precision", "[%.3d] [%.0d] [%8.3d] [%.2s] [%-6.3s]", {N(7), N(0), N(-7), T("abcdef"), T("abcdef")},
                   "[007] [] [    -007] [ab] [abc   ]"},
        FormatCase{"ZeroFlagGivesWayToPrecisionAndLeft", "[%08.3d] [%-08d]", {N(5), N(5)},
                   "[     005] [5       ]"},
        FormatCase{"Flags", "[%+d] [% d] [%+d] [%#x] [%#X] [%#o] [%#x] [%#o]",
                   {N(5), N(5), N(-5), N(255), N(255), N(8), N(0), N(0)},
                   "[+5] [ 5] [-5] [0xff] [0XFF] [010] [0] [0]"},
        FormatCase{"StarWidthAndPrecision", "[%*d] [%-*d] [%*d] [%.*s] [%*.*s]",
                   {N(4), N(1), N(4), N(2), N(-4), N(3), N(2), T("abc"), N(5), N(1), T("xyz")},
                   "[   1] [2   ] [3   ] [ab] [    x]"},
        FormatCase{"NegativeStarPrecisionIsNone", "[%.*s]", {N(-1), T("abc")}, "[abc]"},
        FormatCase{"Pointer", "[%p] [%p] [%8p]", {{nullptr, 0, reinterpret_cast<const void*>(0x1234)},
                   {}, {nullptr, 0, reinterpret_cast<const void*>(0xab)}}, "[0x1234] [(nil)] [    0xab]"},
        FormatCase{"Percent", "100%% sure", {}, "100% sure"},
        FormatCase{"PercentBeforeConversion", "%%%s", {T("x")}, "%x"},
        // Unknown: the conversion and the rest of the format stand as written, and no argument
        // after it is read (the %s after %n prints nothing of the text given for it).
        FormatCase{"UnknownStopsTheConversions", "%d then %n and %s", {N(1), T("never")}, "1 then %n and %s"},
        FormatCase{"FloatingPointIsUnknown", "%s %f %d", {T("a"), N(1)}, "a %f %d"},
        FormatCase{"SizesNotTakenAreUnknown", "%lld %s", {N(1), T("x")}, "%lld %s"},
        FormatCase{"SizeOnATextIsUnknown", "%ls %s", {T("a"), T("b")}, "%ls %s"},
        FormatCase{"PrecisionOnACharacterIsUnknown", "%.2c", {N('a')}, "%.2c"},
        FormatCase{"FlaggedPercentIsUnknown", "%5% %s", {T("x")}, "%5% %s"},
        FormatCase{"LoneTrailingPercent", "50%", {}, "50%"},
        FormatCase{"WidthAboveTheLimitIsUnknown", "%4097d %s", {N(1), T("x")}, "%4097d %s"},
        FormatCase{"StarWidthAboveTheLimitStopsThere", "[%3d] %*d %s", {N(1), N(5000), N(2), T("x")},
                   "[  1] %*d %s"},
        FormatCase{"WidthAtTheLimitIsTaken", "%4096d", {N(1)}, std::string(4095, ' ') + "1"},
        FormatCase{"MissingArguments", "%s %ld %lu %p", {}, "(null) 0 0 (nil)"},
        FormatCase{"EscapesArgumentControls", "[%s]", {T("a\nb\r\x1B\x7F")},
                   "[a\\x0Ab\\x0D\\x1B\\x7F]"},
        FormatCase{"EscapesPaddedArgumentControls", "[%4s]", {T("\t")}, "[   \\x09]"},
        FormatCase{"EscapesFormatControls", "one\ntwo\t%s", {T("3")}, "one\\x0Atwo\\x093"},
        FormatCase{"EscapesTheUnknownRest", "%n\n", {}, "%n\\x0A"},
        FormatCase{"KeepsHighBytesAndBackslashes", "%s", {T("D:\\SEMA\\\x94.NOW")},
                   "D:\\SEMA\\\x94.NOW"}),
    [](const testing::TestParamInfo<FormatCase>& param) { return param.param.name; });

}  // namespace
