// host_services(3) against the kit it describes: every call the plug-in header declares is in
// the page's synopsis with the same prototype, and every call of a service slot is described
// under the number that plugin_abi.h gives its slot. A call added, renamed or given another
// slot or signature fails here until the page says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/host_files.h"

namespace {

namespace fs = std::filesystem;

std::string Source(const std::string& relative) {
    return bbs_test::ReadWholeFile(fs::path(SOURCE_DIR) / relative);
}

// Runs of blanks, tabs and line ends made one blank; none after "(", before ")" and ",", or at
// either end.
std::string Collapsed(const std::string& text) {
    std::string spaced = std::regex_replace(text, std::regex(R"([ \t\r\n]+)"), " ");
    spaced = std::regex_replace(spaced, std::regex(R"(\( )"), "(");
    spaced = std::regex_replace(spaced, std::regex(R"( ([),]))"), "$1");
    const auto first = spaced.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return spaced.substr(first, spaced.find_last_not_of(' ') - first + 1);
}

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

struct Slot {
    int number;
    std::string returns;     // "std::int32_t"
    std::string parameters;  // "std::int32_t a, std::int32_t b"
};

// plugin_abi.h: using SlotX = ServiceSlot<N, R(parameters)>;
std::map<std::string, Slot> SlotTable() {
    const std::string abi = Collapsed(Source("platform/host/plugin_abi.h"));
    std::map<std::string, Slot> slots;
    const std::regex entry(R"(using (Slot\w+) = ServiceSlot<(\d+), ([^(]+)\(([^)]*)\)>;)");
    for (std::sregex_iterator it(abi.begin(), abi.end(), entry), end; it != end; ++it) {
        slots[(*it)[1]] = Slot{std::stoi((*it)[2]), Collapsed((*it)[3]), (*it)[4]};
    }
    return slots;
}

struct HeaderCall {
    std::string prototype;  // as the page must show it
    std::string slot;       // "SlotX" for a call of a service slot, else empty
};

// host_services.h at global scope (the compile-time log check's namespace and the structs left
// out): the typed slot calls `SlotX::Signature HostY;`, HostLog (a template over SlotLog), and
// every other function declared there.
std::map<std::string, HeaderCall> HeaderCalls(const std::map<std::string, Slot>& slots) {
    std::string header = Source("platform/host/module/host_services.h");
    header = WithoutBlocks(header, std::regex(R"(^namespace \w+ \{)"), "}  // namespace host_log_check");
    header = WithoutBlocks(header, std::regex(R"(^struct \w+ \{)"), "};");
    header = std::regex_replace(header, std::regex(R"(//[^\n]*)"), "");
    std::map<std::string, HeaderCall> calls;
    const std::regex typed(R"((Slot\w+)::Signature (\w+);)");
    for (std::sregex_iterator it(header.begin(), header.end(), typed), end; it != end; ++it) {
        const auto slot = slots.find((*it)[1]);
        if (slot == slots.end()) {
            ADD_FAILURE() << (*it)[2] << " is declared with " << (*it)[1] << ", which plugin_abi.h does not define";
            continue;
        }
        calls[(*it)[2]] = {slot->second.returns + " " + std::string((*it)[2]) + "(" + slot->second.parameters + ");",
                           (*it)[1]};
    }
    // A call that forwards to a slot in its body: its prototype is the slot's (HostLog's format,
    // checked at compile time, is a const char* to the host).
    const std::string flat = Collapsed(header);
    const std::regex forwarding(R"(\b(\w+)\([^;{]*\{[^}]*ServiceOf<(Slot\w+)>)");
    for (std::sregex_iterator it(flat.begin(), flat.end(), forwarding), end; it != end; ++it) {
        const auto slot = slots.find((*it)[2]);
        if (slot == slots.end()) continue;
        calls[(*it)[1]] = {slot->second.returns + " " + std::string((*it)[1]) + "(" + slot->second.parameters + ");",
                           (*it)[2]};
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

// The page's synopsis, one prototype per entry (a prototype may go on over several lines), and
// the slot each description entry `.BR HostY " (slot N)"` gives.
struct Page {
    std::map<std::string, std::string> prototypes;
    std::map<std::string, int> slots;
    std::set<std::string> described;
};

Page ReadPage() {
    const std::string text = Source("man/host_services.3");
    Page page;
    const auto synopsis = text.find(".SH SYNOPSIS");
    const auto body = text.find(".nf", synopsis);
    const auto fill = text.find(".fi", body);
    EXPECT_NE(synopsis, std::string::npos);
    EXPECT_NE(fill, std::string::npos);
    std::string pending;
    std::size_t at = text.find('\n', body) + 1;
    while (at < fill) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '.') continue;
        pending += " " + line;
        if (line.back() != ';') continue;
        const std::string prototype = Collapsed(pending.substr(1));
        pending.clear();
        std::smatch name;
        if (std::regex_search(prototype, name, std::regex(R"((\w+)\()"))) page.prototypes[name[1]] = prototype;
    }
    EXPECT_EQ(pending, "") << "a prototype of the synopsis has no ';'";
    const std::regex entry(R"re(\n\.TP\n\.BR? (\w+)(?: " \(slot (\d+)\)")?(?:\n|,))re");
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
        page.described.insert((*it)[1]);
        if ((*it)[2].matched) page.slots[(*it)[1]] = std::stoi((*it)[2]);
    }
    // ".BR DisableInterrupts ", " EnableInterrupts": one entry for the pair.
    const std::regex pair(R"re(\n\.TP\n\.BR (\w+) ", " (\w+)\n)re");
    for (std::sregex_iterator it(text.begin(), text.end(), pair), end; it != end; ++it) {
        page.described.insert((*it)[1]);
        page.described.insert((*it)[2]);
    }
    return page;
}

TEST(KitManualPage, ShowsEveryCallOfTheHeaderWithItsPrototypeAndItsSlot) {
    const auto slots = SlotTable();
    ASSERT_GE(slots.size(), 21u) << "plugin_abi.h's slot table was not read";
    const auto calls = HeaderCalls(slots);
    ASSERT_TRUE(calls.contains("HostReadConfig") && calls.contains("HostServes") && calls.contains("HostExit"))
        << "host_services.h was not read";
    const Page page = ReadPage();

    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        if (name == "PluginMain") {
            // Written by the plug-in; the header declares what the frame calls.
            ASSERT_TRUE(page.prototypes.contains(name)) << "host_services(3) does not show " << call.prototype;
            EXPECT_EQ(page.prototypes.at(name), call.prototype);
            continue;
        }
        ASSERT_TRUE(page.prototypes.contains(name)) << "host_services(3) does not show " << call.prototype;
        EXPECT_EQ(page.prototypes.at(name), call.prototype);
        EXPECT_TRUE(page.described.contains(name)) << "no entry in the page's DESCRIPTION";
        if (!call.slot.empty()) {
            ASSERT_TRUE(page.slots.contains(name)) << "the page gives no slot for it";
            EXPECT_EQ(page.slots.at(name), slots.at(call.slot).number) << call.slot;
        } else {
            EXPECT_FALSE(page.slots.contains(name)) << "the page gives a slot for a call that has none";
        }
    }
    for (const auto& [name, prototype] : page.prototypes) {
        EXPECT_TRUE(calls.contains(name)) << "host_services(3) shows " << prototype << ", which the header lacks";
    }
    // Every slot the kit has a typed call for is in the page once.
    std::set<std::string> typedSlots;
    for (const auto& [name, call] : calls) {
        if (!call.slot.empty()) {
            EXPECT_TRUE(typedSlots.insert(call.slot).second) << call.slot << " twice";
        }
    }
    EXPECT_EQ(typedSlots.size(), slots.size()) << "a slot of plugin_abi.h has no typed call in the header";
}

}  // namespace
