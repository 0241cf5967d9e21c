// The host log's formatter: the printf family's conversions that a plug-in may pass
// (log_conversions.h), and the escape that keeps every logged text on its own line. Pure
// functions; the arguments come from a source the caller supplies (the variadic log service,
// or an array for tests and fuzzing).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

// Where the formatter takes its arguments from, in order, each by its size.
class LogArgumentSource {
public:
    virtual ~LogArgumentSource() = default;
    virtual const char* NextText() = 0;      // %s (may be null)
    virtual std::uint32_t NextBits() = 0;    // every integer conversion, %c and *: 32 bits
    virtual const void* NextPointer() = 0;   // %p
};

// One argument of an array source: a text for %s, the 32 bits of a number, or a pointer.
struct LogArgument {
    const char* text = nullptr;
    std::uint32_t bits = 0;
    const void* pointer = nullptr;
};

// Arguments from an array; past its end a text and a pointer read as null, numbers as 0.
class ArrayLogArguments final : public LogArgumentSource {
public:
    explicit ArrayLogArguments(std::span<const LogArgument> arguments) : arguments_(arguments) {}
    const char* NextText() override;
    std::uint32_t NextBits() override;
    const void* NextPointer() override;

private:
    const LogArgument* Next();
    std::span<const LogArgument> arguments_;
    std::size_t next_ = 0;
};

// Appends text to out with every byte below 0x20 and 0x7F written as \xHH (upper-case hex).
void AppendEscaped(std::string& out, std::string_view text);

// Formats format as printf would for the conversions of log_conversions.h (%s of a null
// pointer gives "(null)", %p of one "(nil)"). An unknown conversion and the rest of the format
// after it are copied as they stand, and no argument after it is read. Control bytes of the
// format and of every argument are escaped.
std::string FormatLogText(std::string_view format, LogArgumentSource& arguments);

}  // namespace host
