// The minutes parser against the C library's own reading of a decimal number: where strtoll
// reads the same text without overflow, ParseMinutes gives its value modulo 65536 as a signed
// 16-bit number. Longer digit runs must still be read without undefined behaviour.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "fuzz/harness/fuzz_check.h"
#include "fuzz/harness/fuzz_entries.h"
#include "vok/shifted_stamp.h"

namespace fuzz {

int FuzzMinutesParser(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::int16_t minutes = ParseMinutes(text.c_str());

    // strtoll also accepts "0x" only with base 0 or 16; base 10 reads the same digits.
    errno = 0;
    char* end = nullptr;
    const long long reference = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE) return 0;
    const auto expected = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<unsigned long long>(reference) & 0xFFFFu));
    FUZZ_CHECK(minutes == expected);
    return 0;
}

}  // namespace fuzz
