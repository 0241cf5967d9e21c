// The conversions of the host's log service (slot 135), read one way on both sides: by the host
// when it formats a line, and by the plug-in kit when it checks a HostLog call at compile time
// (module/host_services.h). Part of the plug-in interface: plug-in authors get it with the kit.
//
// A conversion is the printf family's: '%', flags (- + blank # 0), a width (digits or *), a
// precision ('.' and digits or *), a size (h, hh or l), and one of
//   d i   a signed integer          u x X o   an unsigned integer
//   c     a character               s         a text            p   a pointer
//   %%    a '%' (alone: no flags, width, precision or size)
// Every integer conversion, %c and each * take a 32-bit value: the l size too (%ld and %lu are
// 32-bit, as DOS plug-ins pass them); h and hh cut the value to 16 or 8 bits. c, s and p take no
// size; c and p no precision. A width or precision above kMostWidth, the sizes ll, j, z, t, L,
// %n and the floating-point conversions are unknown: an unknown conversion and the rest of the
// format after it are plain text, and no argument after it is read.
#pragma once

#include <cstddef>
#include <string_view>

namespace plugin_log {

inline constexpr int kMostWidth = 4096;

// What an argument of a conversion is.
enum class Takes : unsigned char { nothing, int32, text, pointer };
enum class Size : unsigned char { plain, h, hh, l };

struct Conversion {
    bool known = false;    // false: this '%' and the rest of the format are plain text
    std::size_t end = 0;   // the place after the conversion's last character
    char type = 0;         // d i u x X o c s p %
    bool left = false;     // -
    bool plus = false;     // +
    bool blank = false;    // ' '
    bool alternate = false;  // #
    bool zeros = false;    // 0
    bool widthFromArgument = false;      // *
    int width = -1;                      // -1: none
    bool precisionFromArgument = false;  // .*
    int precision = -1;                  // -1: none
    Size size = Size::plain;

    // What the value argument is (nothing for %%).
    constexpr Takes Value() const {
        switch (type) {
            case 's': return Takes::text;
            case 'p': return Takes::pointer;
            case '%': return Takes::nothing;
            default: return Takes::int32;
        }
    }
};

// The conversion that begins with the '%' at format[percent].
constexpr Conversion ReadConversion(std::string_view format, std::size_t percent) {
    Conversion c;
    std::size_t at = percent + 1;
    const auto more = [&] { return at < format.size(); };
    const auto number = [&](int& value) {
        value = 0;
        while (more() && format[at] >= '0' && format[at] <= '9') {
            if (value <= kMostWidth) value = value * 10 + (format[at] - '0');
            ++at;
        }
        return value <= kMostWidth;
    };
    if (more() && format[at] == '%') {
        c.known = true;
        c.type = '%';
        c.end = at + 1;
        return c;
    }
    for (; more(); ++at) {
        const char flag = format[at];
        if (flag == '-') c.left = true;
        else if (flag == '+') c.plus = true;
        else if (flag == ' ') c.blank = true;
        else if (flag == '#') c.alternate = true;
        else if (flag == '0') c.zeros = true;
        else break;
    }
    if (more() && format[at] == '*') {
        c.widthFromArgument = true;
        ++at;
    } else if (more() && format[at] >= '1' && format[at] <= '9') {
        if (!number(c.width)) return c;
    }
    if (more() && format[at] == '.') {
        ++at;
        if (more() && format[at] == '*') {
            c.precisionFromArgument = true;
            ++at;
        } else if (!number(c.precision)) {
            return c;
        }
    }
    if (more() && format[at] == 'h') {
        ++at;
        c.size = Size::h;
        if (more() && format[at] == 'h') {
            ++at;
            c.size = Size::hh;
        }
    } else if (more() && format[at] == 'l') {
        ++at;
        c.size = Size::l;
    }
    if (!more()) return c;
    const char type = format[at];
    const bool integer = type == 'd' || type == 'i' || type == 'u' || type == 'x' ||
                         type == 'X' || type == 'o';
    const bool precise = c.precision >= 0 || c.precisionFromArgument;
    if (integer || (c.size == Size::plain && (type == 's' || ((type == 'c' || type == 'p') && !precise)))) {
        c.known = true;
        c.type = type;
        c.end = at + 1;
    }
    return c;
}

}  // namespace plugin_log
