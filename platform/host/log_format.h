// The host log's formatter: a printf-like format with exactly four conversions, and the escape
// that keeps every logged text on its own line. Pure functions; the arguments come from a
// source the caller supplies (the variadic log service, or an array for tests and fuzzing).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

// Where the formatter takes its arguments from, one per conversion, in order.
class LogArgumentSource {
public:
    virtual ~LogArgumentSource() = default;
    virtual const char* NextText() = 0;        // %s (may be null)
    virtual std::int32_t NextSigned() = 0;     // %ld
    virtual std::uint32_t NextUnsigned() = 0;  // %lu
};

// One argument of an array source: a text for %s, or the 32 bits for %ld and %lu.
struct LogArgument {
    const char* text = nullptr;
    std::uint32_t bits = 0;
};

// Arguments from an array; past its end %s reads as null and numbers as 0.
class ArrayLogArguments final : public LogArgumentSource {
public:
    explicit ArrayLogArguments(std::span<const LogArgument> arguments) : arguments_(arguments) {}
    const char* NextText() override;
    std::int32_t NextSigned() override;
    std::uint32_t NextUnsigned() override;

private:
    const LogArgument* Next();
    std::span<const LogArgument> arguments_;
    std::size_t next_ = 0;
};

// Appends text to out with every byte below 0x20 and 0x7F written as \xHH (upper-case hex).
void AppendEscaped(std::string& out, std::string_view text);

// Formats format with %s (text, null as "(null)"), %ld (signed 32-bit), %lu (unsigned 32-bit)
// and %% (one %). Any other % sequence, including a % at the very end, is copied as it stands
// and takes no argument. Control bytes of the format and of every argument are escaped.
std::string FormatLogText(std::string_view format, LogArgumentSource& arguments);

}  // namespace host
