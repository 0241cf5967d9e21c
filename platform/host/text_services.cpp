/*
 * Wraps C library calls and plain arithmetic for use by plug-ins, keeping no state between calls.
 * Null pointers and counts of zero or less are turned away before the library sees them, and
 * results too wide for a slot are cut down through unsigned types, where wrapping is defined.
 */
#include "platform/host/text_services.h"

#include <cstring>
#include <limits>

namespace host {

std::int32_t ServiceMultiply(std::int32_t a, std::int32_t b) {
    // Widening one operand first makes the multiplication 64-bit, which holds the product of any
    // two 32-bit values.
    const auto product = static_cast<std::uint64_t>(static_cast<std::int64_t>(a) * b);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(product));
}

std::int32_t ServiceModulo(std::int32_t a, std::int32_t b) {
    // Any number mod -1 is 0, so the early answer changes no result; it avoids INT32_MIN / -1,
    // whose quotient does not fit.
    if (b == 0 || b == -1) return 0;
    return a % b;
}

std::int16_t ServiceUpperCase(std::int16_t character) {
    const auto low = static_cast<std::uint8_t>(character & 0xFF);
    // low is at least 0x61 here, so subtracting 32 never borrows from the high byte.
    if (low >= 'a' && low <= 'z') return static_cast<std::int16_t>(character - ('a' - 'A'));
    return character;
}

std::int16_t ServiceDecimalValue(const char* text) {
    if (text == nullptr) return 0;
    std::uint16_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Cutting to 16 bits at each digit gives the same result as cutting the whole number once,
        // and the value cannot overflow however many digits follow.
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(*text - '0'));
    }
    return static_cast<std::int16_t>(value);
}

void* ServiceCopyBytes(void* destination, const void* source, std::int16_t n) {
    // A negative n must stop here, since converted to size_t it would become a huge count.
    if (destination != nullptr && source != nullptr && n > 0) {
        std::memmove(destination, source, static_cast<std::size_t>(n));
    }
    return destination;
}

char* ServiceCopyText(char* destination, const char* source) {
    if (destination != nullptr && source != nullptr) std::strcpy(destination, source);
    return destination;
}

char* ServiceCopyTextMax(char* destination, const char* source, std::int16_t n) {
    if (destination != nullptr && source != nullptr && n > 0) {
        std::strncpy(destination, source, static_cast<std::size_t>(n));
    }
    return destination;
}

// destination must already hold a terminated text, with room after it for source and the new
// terminator.
char* ServiceAppendText(char* destination, const char* source) {
    if (destination != nullptr && source != nullptr) std::strcat(destination, source);
    return destination;
}

char* ServiceFindCharacter(const char* text, std::int16_t character) {
    if (text == nullptr) return nullptr;
    return const_cast<char*>(std::strchr(text, static_cast<char>(character & 0xFF)));
}

void* ServiceFillBytes(void* destination, std::int16_t value, std::int16_t n) {
    if (destination != nullptr && n > 0) {
        std::memset(destination, value & 0xFF, static_cast<std::size_t>(n));
    }
    return destination;
}

std::uint16_t ServiceTextLength(const char* text) {
    if (text == nullptr) return 0;
    // The cap keeps the cast from wrapping: a length of 65536 would otherwise come back as 0.
    const std::size_t length = ::strnlen(text, std::numeric_limits<std::uint16_t>::max());
    return static_cast<std::uint16_t>(length);
}

}  // namespace host
