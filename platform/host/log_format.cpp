/*
 * Builds the text of a log line from a printf-style format and a LogArgumentSource. FormatLogText
 * walks the format once: plain stretches go straight to the escape, and each conversion is parsed
 * by ReadConversion, turned into a padded piece and then escaped. Arguments are drawn strictly in
 * the order width, precision, value, so a draw left out or added shifts all that follow. Integers
 * pass through FormatInteger, which splits them into a lead and digits for Pad to join.
 */
#include "platform/host/log_format.h"

#include <cstring>

#include "platform/host/log_conversions.h"

namespace host {

const LogArgument* ArrayLogArguments::Next() {
    // next_ stops at the size, so further calls past the end keep giving null and the readers fall
    // back to their defaults.
    if (next_ >= arguments_.size()) return nullptr;
    return &arguments_[next_++];
}

const char* ArrayLogArguments::NextText() {
    const LogArgument* argument = Next();
    return argument == nullptr ? nullptr : argument->text;
}

std::uint32_t ArrayLogArguments::NextBits() {
    const LogArgument* argument = Next();
    return argument == nullptr ? 0 : argument->bits;
}

const void* ArrayLogArguments::NextPointer() {
    const LogArgument* argument = Next();
    return argument == nullptr ? nullptr : argument->pointer;
}

void AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE9 would be negative, count as below 0x20 and
        // index kHex out of range. As unsigned it passes through unchanged, which keeps UTF-8 text
        // whole.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
}

namespace {

using plugin_log::Conversion;
using plugin_log::Size;

// The digits of value in base, at least `least` of them (printf's precision).
std::string Digits(std::uint64_t value, unsigned base, bool upper, int least) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    // Digits come out lowest first, hence the insertion at the front. Zero yields none here, so
    // least decides whether it shows: 1 gives "0", 0 gives an empty text.
    while (value != 0) {
        out.insert(out.begin(), digits[value % base]);
        value /= base;
    }
    if (least < 0) least = 1;  // no precision: one digit at least ("0")
    if (out.size() < static_cast<std::size_t>(least)) {
        out.insert(0, static_cast<std::size_t>(least) - out.size(), '0');
    }
    return out;
}

// lead (a sign, a prefix) and body padded to width: blanks on the right (left), zeros between
// the two (zeroFill), or blanks on the left.
std::string Pad(int width, bool left, std::string_view lead, std::string_view body,
                bool zeroFill) {
    // The lead counts towards the width, and a text longer than the width is never cut. With width
    // 6, lead "-" and body "42", the results are "-42   " (left), "-00042" (zeroFill) and "
    // -42".
    const std::size_t length = lead.size() + body.size();
    const std::size_t fill = width > 0 && static_cast<std::size_t>(width) > length
                                 ? static_cast<std::size_t>(width) - length
                                 : 0;
    std::string out;
    if (left) return std::string(lead) + std::string(body) + std::string(fill, ' ');
    if (zeroFill) return std::string(lead) + std::string(fill, '0') + std::string(body);
    out.assign(fill, ' ');
    out += lead;
    out += body;
    return out;
}

std::string FormatInteger(const Conversion& c, std::uint32_t bits, int width, bool left,
                          int precision) {
    const bool isSigned = c.type == 'd' || c.type == 'i';
    // 64 bits hold both the signed and the unsigned 32-bit range, so negating the lowest int32
    // below cannot overflow.
    std::int64_t value = 0;
    if (isSigned) {
        // The size narrows the bits before they are read: 0xFFFF with h is -1 for %d and 65535 for
        // %u.
        value = c.size == Size::h    ? static_cast<std::int16_t>(bits)
                : c.size == Size::hh ? static_cast<std::int8_t>(bits)
                                     : static_cast<std::int32_t>(bits);
    } else {
        value = c.size == Size::h    ? static_cast<std::uint16_t>(bits)
                : c.size == Size::hh ? static_cast<std::uint8_t>(bits)
                                     : bits;
    }
    const unsigned base = c.type == 'x' || c.type == 'X' ? 16 : c.type == 'o' ? 8 : 10;
    const std::uint64_t magnitude =
        value < 0 ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
    std::string body = precision == 0 && magnitude == 0 ? "" : Digits(magnitude, base, c.type == 'X', precision);
    std::string lead;
    if (isSigned) {
        if (value < 0) lead = "-";
        else if (c.plus) lead = "+";
        else if (c.blank) lead = " ";
    }
    // The prefix goes in the lead, not the body, so that zero filling lands after it: 255 with
    // %#06x gives "0x00ff".
    if (c.alternate && base == 16 && magnitude != 0) lead = c.type == 'X' ? "0X" : "0x";
    // Octal gets its zero as a digit, and only if the precision has not already put one in front:
    // 8 with %#o gives "010", with %#.4o "0010".
    if (c.alternate && base == 8 && (body.empty() || body[0] != '0')) body.insert(0, "0");
    // A precision switches zero filling off, as in printf: 5 with %08.3d gives five blanks and
    // "005".
    return Pad(width, left, lead, body, c.zeros && !left && precision < 0);
}

}  // namespace

std::string FormatLogText(std::string_view format, LogArgumentSource& arguments) {
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        const std::size_t percent = format.find('%', i);
        // Without a further '%', percent is npos and substr clamps the huge count to the rest of
        // the format.
        AppendEscaped(out, format.substr(i, percent - i));
        if (percent == std::string_view::npos) break;
        const Conversion c = plugin_log::ReadConversion(format, percent);
        if (!c.known) {
            // What an unknown conversion takes is not known, so going on could read later
            // arguments as the wrong kind.
            AppendEscaped(out, format.substr(percent));
            break;
        }
        i = c.end;
        if (c.type == '%') {
            out += '%';
            continue;
        }
        int width = c.width;
        bool left = c.left;
        if (c.widthFromArgument) {
            const auto given = static_cast<std::int32_t>(arguments.NextBits());
            // A negative width is the '-' flag and its size, as in printf.
            const std::int64_t size = given < 0 ? -std::int64_t{given} : given;
            left = left || given < 0;
            width = static_cast<int>(size);
        }
        int precision = c.precision;
        if (c.precisionFromArgument) {
            const auto given = static_cast<std::int32_t>(arguments.NextBits());
            precision = given < 0 ? -1 : given;  // a negative one is none
        }
        // Checked before the value is drawn and before Pad or Digits can build a text of that
        // size.
        if (width > plugin_log::kMostWidth || precision > plugin_log::kMostWidth) {
            // A size from the arguments that no line needs: the rest stands as it is.
            AppendEscaped(out, format.substr(percent));
            break;
        }
        std::string piece;
        switch (c.type) {
            case 's': {
                const char* text = arguments.NextText();
                if (text == nullptr) text = "(null)";
                std::size_t length = 0;
                // The precision is tested before the byte is read, so %.3s works on three
                // characters with no terminator.
                while ((precision < 0 || length < static_cast<std::size_t>(precision)) &&
                       text[length] != '\0') {
                    ++length;
                }
                piece = Pad(width, left, "", std::string_view(text, length), false);
                break;
            }
            case 'c': {
                const char character = static_cast<char>(arguments.NextBits() & 0xFF);
                // The explicit length of 1 keeps a zero character, which then appears as \x00.
                piece = Pad(width, left, "", std::string_view(&character, 1), false);
                break;
            }
            case 'p': {
                const void* pointer = arguments.NextPointer();
                piece = pointer == nullptr
                            ? Pad(width, left, "", "(nil)", false)
                            : Pad(width, left, "0x",
                                  Digits(reinterpret_cast<std::uintptr_t>(pointer), 16, false, 1),
                                  c.zeros && !left);
                break;
            }
            default:
                piece = FormatInteger(c, arguments.NextBits(), width, left, precision);
                break;
        }
        // Escaping follows padding, so widths count the raw bytes: a newline with %4s gives three
        // blanks and \x0A.
        AppendEscaped(out, piece);
    }
    return out;
}

}  // namespace host
