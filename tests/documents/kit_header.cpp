#include "tests/documents/kit_header.h"

#include <gtest/gtest.h>

#include <regex>

#include "tests/documents/document_text.h"

namespace documents {

namespace {

// Removes every block that starts at a line matching opening and ends at the next line that is
// exactly closing.
std::string WithoutBlocks(const std::string& text, const std::regex& opening, const std::string& closing) {
    std::string kept;
    bool inside = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (!inside && std::regex_search(line, opening)) {
            inside = true;
        } else if (inside && line == closing) {
            inside = false;
        } else if (!inside) {
            kept += line + "\n";
        }
        at = end + 1;
    }
    return kept;
}

}  // namespace

std::string Collapsed(const std::string& text) {
    std::string spaced = std::regex_replace(text, std::regex(R"([ \t\r\n]+)"), " ");
    spaced = std::regex_replace(spaced, std::regex(R"(\( )"), "(");
    spaced = std::regex_replace(spaced, std::regex(R"( ([),]))"), "$1");
    const auto first = spaced.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return spaced.substr(first, spaced.find_last_not_of(' ') - first + 1);
}

std::string WithoutComments(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(//[^\n]*)"), "");
}

std::map<std::string, KitSlot> KitSlots() {
    const std::string abi = Collapsed(WithoutComments(SourceText("platform/host/plugin_abi.h")));
    std::map<std::string, KitSlot> slots;
    const std::regex entry(R"(using (Slot\w+) = ServiceSlot<(\d+), ([^(]+)\(([^)]*)\)>;)");
    for (std::sregex_iterator it(abi.begin(), abi.end(), entry), end; it != end; ++it) {
        slots[(*it)[1]] = KitSlot{std::stoi((*it)[2]), Collapsed((*it)[3]), (*it)[4]};
    }
    return slots;
}

std::map<std::string, KitCall> KitCalls(const std::map<std::string, KitSlot>& slots) {
    std::string header = SourceText("platform/host/module/host_services.h");
    header = WithoutBlocks(header, std::regex(R"(^namespace \w+ \{)"), "}  // namespace host_log_check");
    header = WithoutBlocks(header, std::regex(R"(^struct \w+ \{)"), "};");
    header = WithoutComments(header);
    std::map<std::string, KitCall> calls;
    const auto ofSlot = [&](const std::string& name, const std::string& slot) {
        const KitSlot& s = slots.at(slot);
        calls[name] = {s.returns + " " + name + "(" + s.parameters + ");", slot};
    };
    const std::regex typed(R"((Slot\w+)::Signature (\w+);)");
    for (std::sregex_iterator it(header.begin(), header.end(), typed), end; it != end; ++it) {
        if (!slots.contains((*it)[1])) {
            ADD_FAILURE() << (*it)[2] << " is declared with " << (*it)[1] << ", which plugin_abi.h does not define";
            continue;
        }
        ofSlot((*it)[2], (*it)[1]);
    }
    // A call that forwards to a slot in its body: its prototype is the slot's (HostLog's format,
    // checked at compile time, is a const char* to the host).
    const std::string flat = Collapsed(header);
    const std::regex forwarding(R"(\b(\w+)\([^;{]*\{[^}]*ServiceOf<(Slot\w+)>)");
    for (std::sregex_iterator it(flat.begin(), flat.end(), forwarding), end; it != end; ++it) {
        if (slots.contains((*it)[2])) ofSlot((*it)[1], (*it)[2]);
    }
    // Every other function declared or defined at global scope (a line of its own that starts
    // in the first column; a template's head joined to it): its own prototype.
    header = std::regex_replace(header, std::regex(R"((template <[^>\n]*>)\n)"), "$1 ");
    const std::regex plain(R"(^(.*?\b(\w+)\([^()]*\))(?: \{.*|;)$)");
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find('\n', at);
        if (end == std::string::npos) end = header.size();
        const std::string raw = header.substr(at, end - at);
        const std::string line = Collapsed(raw);
        at = end + 1;
        std::smatch match;
        if (line.empty() || raw[0] == ' ' || line[0] == '#' || line.starts_with("using ") ||
            !std::regex_match(line, match, plain) || calls.contains(match[2])) {
            continue;
        }
        calls[match[2]] = {std::string(match[1]) + ";", ""};
    }
    return calls;
}

}  // namespace documents
