#include "platform/host/log_format.h"

namespace host {

const LogArgument* ArrayLogArguments::Next() {
    if (next_ >= arguments_.size()) return nullptr;
    return &arguments_[next_++];
}

const char* ArrayLogArguments::NextText() {
    const LogArgument* argument = Next();
    return argument == nullptr ? nullptr : argument->text;
}

std::int32_t ArrayLogArguments::NextSigned() {
    const LogArgument* argument = Next();
    return argument == nullptr ? 0 : static_cast<std::int32_t>(argument->bits);
}

std::uint32_t ArrayLogArguments::NextUnsigned() {
    const LogArgument* argument = Next();
    return argument == nullptr ? 0 : argument->bits;
}

void AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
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

std::string FormatLogText(std::string_view format, LogArgumentSource& arguments) {
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        const std::size_t percent = format.find('%', i);
        AppendEscaped(out, format.substr(i, percent - i));
        if (percent == std::string_view::npos) break;
        const std::string_view rest = format.substr(percent + 1);
        if (rest.starts_with('s')) {
            const char* text = arguments.NextText();
            AppendEscaped(out, text == nullptr ? "(null)" : text);
            i = percent + 2;
        } else if (rest.starts_with("ld")) {
            out += std::to_string(arguments.NextSigned());
            i = percent + 3;
        } else if (rest.starts_with("lu")) {
            out += std::to_string(arguments.NextUnsigned());
            i = percent + 3;
        } else if (rest.starts_with('%')) {
            out += '%';
            i = percent + 2;
        } else {
            // Not a conversion of this log: the % stands, and what follows is plain text.
            out += '%';
            i = percent + 1;
        }
    }
    return out;
}

}  // namespace host
