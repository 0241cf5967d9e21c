// The host's log formatter: a format and up to eight arguments from the input. Whatever the
// bytes, the line holds no control byte (nothing an argument or the format carries can start a
// line of its own), and a format without '%' and without control bytes comes out as it stands.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness/fuzz_check.h"
#include "fuzz/harness/fuzz_entries.h"
#include "platform/host/log_format.h"

namespace fuzz {

int FuzzLogFormat(const std::uint8_t* data, std::size_t size) {
    // Pieces separated by NUL bytes: the format, then the arguments. An argument piece that
    // starts with 0xFF stands for a null text; its first four bytes give the number's bits.
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (pieces.size() == 9) break;
            pieces.emplace_back();
        } else {
            pieces.back().push_back(static_cast<char>(data[i]));
        }
    }
    std::vector<host::LogArgument> arguments;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        host::LogArgument argument;
        const std::string& piece = pieces[i];
        argument.text = !piece.empty() && piece[0] == '\xFF' ? nullptr : piece.c_str();
        for (std::size_t b = 0; b < 4 && b < piece.size(); ++b) {
            argument.bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(piece[b])) << (8 * b);
        }
        arguments.push_back(argument);
    }

    host::ArrayLogArguments source(arguments);
    const std::string line = host::FormatLogText(pieces[0], source);
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
    }

    const std::string_view format = pieces[0];
    bool plain = format.find('%') == std::string_view::npos;
    for (const char c : format) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) plain = false;
    }
    if (plain) FUZZ_CHECK(line == format);
    return 0;
}

}  // namespace fuzz
