// host_services(3) against the kit it describes: every call the plug-in header declares is in
// the page's synopsis with the same prototype, and every call of a service slot is described
// under the number that plugin_abi.h gives its slot. A call added, renamed or given another
// slot or signature fails here until the page says so.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "tests/documents/document_text.h"
#include "tests/documents/kit_header.h"

namespace {

using documents::Collapsed;

// The page's synopsis, one prototype per entry (a prototype may go on over several lines), and
// the slot each description entry `.BR HostY " (slot N)"` gives.
struct Page {
    std::map<std::string, std::string> prototypes;
    std::map<std::string, int> slots;
    std::set<std::string> described;
};

Page ReadPage() {
    const std::string text = documents::SourceText("man/host_services.3");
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
    const auto slots = documents::KitSlots();
    ASSERT_GE(slots.size(), 21u) << "plugin_abi.h's slot table was not read";
    const auto calls = documents::KitCalls(slots);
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
