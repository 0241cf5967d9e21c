#include "platform/host/log_format.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using host::LogArgument;

struct FormatCase {
    const char* name;
    std::string format;
    std::vector<LogArgument> arguments;
    std::string expected;
};

// A failing case is named by its title, not by its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

constexpr std::uint32_t Bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }

class LogFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(LogFormat, FormatsExactlyItsFourConversions) {
    const FormatCase& c = GetParam();
    host::ArrayLogArguments arguments(c.arguments);
    EXPECT_EQ(host::FormatLogText(c.format, arguments), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFormat,
    testing::Values(
        FormatCase{"Text", "[%s] shown to %s", {{"A.TXT"}, {"Sysop"}}, "[A.TXT] shown to Sysop"},
        FormatCase{"NullText", "%s!", {{nullptr}}, "(null)!"},
        FormatCase{"Signed", "%ld %ld %ld", {{nullptr, Bits(-300)}, {nullptr, Bits(-2147483647 - 1)},
                   {nullptr, 2147483647u}}, "-300 -2147483648 2147483647"},
        FormatCase{"Unsigned", "%lu %lu", {{nullptr, 4294967295u}, {nullptr, 7200}},
                   "4294967295 7200"},
        FormatCase{"SameBitsSignedAndUnsigned", "%ld/%lu", {{nullptr, 0xFFFFFFFFu}, {nullptr, 0xFFFFFFFFu}},
                   "-1/4294967295"},
        FormatCase{"Percent", "100%% sure", {}, "100% sure"},
        // Conversions this log does not know stand as written and leave the argument for the
        // next known conversion.
        FormatCase{"UnknownTakeNoArgument", "%d %x %5s %i %s", {{"only"}}, "%d %x %5s %i only"},
        FormatCase{"LongButNotLdLu", "%lx %l", {}, "%lx %l"},
        FormatCase{"LoneTrailingPercent", "50%", {}, "50%"},
        FormatCase{"PercentBeforeConversion", "%%%s", {{"x"}}, "%x"},
        FormatCase{"MissingArguments", "%s %ld %lu", {}, "(null) 0 0"},
        FormatCase{"EscapesArgumentControls", "[%s]", {{"a\nb\r\x1B\x7F"}},
                   "[a\\x0Ab\\x0D\\x1B\\x7F]"},
        FormatCase{"EscapesFormatControls", "one\ntwo\t%s", {{"3"}}, "one\\x0Atwo\\x093"},
        FormatCase{"KeepsHighBytesAndBackslashes", "%s", {{"D:\\SEMA\\\x94.NOW"}},
                   "D:\\SEMA\\\x94.NOW"}),
    [](const testing::TestParamInfo<FormatCase>& param) { return param.param.name; });

}  // namespace
