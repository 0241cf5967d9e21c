// docs/plugin-kit.md against the kit it describes: the names it uses are the headers' own, the
// example it shows is the one the tests build, its table of interface versions is the slot
// table's and the record's, the log conversions it lists are the ones the host reads, and the
// headers it says are installed are the ones a plug-in sees; and docs/host.md's table of the
// services. A slot, a field or a version added without the guide's row, or a conversion the
// reader learns, fails here and names the place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/log_conversions.h"
#include "platform/host/plugin_abi.h"
#include "tests/documents/document_text.h"
#include "tests/documents/kit_header.h"
#include "tests/support/text_lines.h"

namespace {

using documents::FencedBlock;
using documents::FindLine;
using documents::Quoted;

const char* const kGuide = "docs/plugin-kit.md";

std::vector<std::string> Guide() { return documents::SourceLines(kGuide); }

// The three headers of the kit, without their comments.
std::string KitHeaders() {
    std::string text;
    for (const char* header : {"platform/host/plugin_abi.h", "platform/host/log_conversions.h",
                               "platform/host/module/host_services.h"}) {
        text += documents::WithoutComments(documents::SourceText(header)) + "\n";
    }
    return text;
}

// The lines of the paragraph that begins with a line starting with start, joined by blanks.
std::string Paragraph(const std::vector<std::string>& lines, const std::string& start) {
    std::size_t i = 0;
    while (i < lines.size() && !lines[i].starts_with(start)) ++i;
    EXPECT_LT(i, lines.size()) << kGuide << " has no paragraph that starts with " << start;
    std::string text;
    for (; i < lines.size() && !lines[i].empty(); ++i) text += lines[i] + " ";
    return text;
}

// The items of a list written "a, b and c" or "a b c", without blanks.
std::vector<std::string> Items(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream words(std::regex_replace(text, std::regex(R"(,|\band\b)"), " "));
    for (std::string word; words >> word;) items.push_back(word);
    return items;
}

// Every name the guide gives that the kit would define (a call, a slot, a constant, a list of
// slots, a fault of the log check, the entry's export; not a file or a test, such as
// PluginModule.cmake) is a word of the kit's headers, and each call it shows is one that
// host_services.h declares.
TEST(PluginKitDocument, NamesOnlyWhatTheKitDefines) {
    std::string guide;
    for (const std::string& line : Guide()) guide += line + "\n";
    const std::string headers = KitHeaders();
    const std::regex kitName(
        R"(\b(?:Host[A-Z]\w*|Slot[A-Z]\w*|Plugin[A-Z]\w*|ServedSlots\w*|k[A-Z]\w*|Is[A-Z]\w*|Has[A-Z]\w*|bbs_\w+)\b(?!\.))");
    std::set<std::string> named;
    for (std::sregex_iterator it(guide.begin(), guide.end(), kitName), end; it != end; ++it) {
        named.insert(it->str());
    }
    ASSERT_TRUE(named.contains("HostReadConfig") && named.contains("kStayResident")) << kGuide << " was not read";
    for (const std::string& name : named) {
        EXPECT_TRUE(std::regex_search(headers, std::regex("\\b" + name + "\\b")))
            << kGuide << " names " << name << ", which the kit's headers do not define";
    }
    const auto calls = documents::KitCalls(documents::KitSlots());
    for (const std::string& name : named) {
        if (name.starts_with("Host") && guide.find(name + "(") != std::string::npos) {
            EXPECT_TRUE(calls.contains(name)) << kGuide << " calls " << name << ", which host_services.h does not declare";
        }
    }
}

// The lines of an example file without the comment lines at its head.
std::vector<std::string> WithoutHeadComment(const std::string& path, const std::string& comment) {
    std::vector<std::string> lines = documents::SourceLines(path);
    const auto body = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& line) { return !line.starts_with(comment); });
    return {body, lines.end()};
}

// The example of section 2 is examples/greeting, which the installation tests build and run.
TEST(PluginKitDocument, ShowsTheExampleThatTheTestsBuild) {
    const std::vector<std::string> guide = Guide();
    EXPECT_EQ(FencedBlock(guide, "```cmake", FindLine(guide, "An empty directory, two files. `CMakeLists.txt`:")),
              WithoutHeadComment("examples/greeting/CMakeLists.txt", "#"))
        << kGuide << ": the CMakeLists.txt of section 2 is not examples/greeting/CMakeLists.txt";
    EXPECT_EQ(FencedBlock(guide, "```cpp", FindLine(guide, "`greeting.cpp`:")),
              WithoutHeadComment("examples/greeting/greeting.cpp", "//"))
        << kGuide << ": the greeting.cpp of section 2 is not examples/greeting/greeting.cpp";
}

std::vector<int> Numbers(const std::string& cell) {
    std::vector<int> numbers;
    if (cell == "none") return numbers;
    for (const std::string& item : Items(cell)) numbers.push_back(std::stoi(item));
    return numbers;
}

template <typename List>
std::vector<int> NumbersOf() {
    std::vector<int> numbers;
    List::ForEach([&](int number) { numbers.push_back(number); });
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The fields of struct HostPlatform in plugin_abi.h, in their order.
std::vector<std::string> HostPlatformFields() {
    const std::string abi = documents::WithoutComments(documents::SourceText("platform/host/plugin_abi.h"));
    std::smatch body;
    EXPECT_TRUE(std::regex_search(abi, body, std::regex(R"(struct HostPlatform \{([^}]*)\};)")));
    std::vector<std::string> fields;
    std::istringstream members(body[1].str());
    for (std::string member; std::getline(members, member, ';');) {
        std::smatch name;
        if (std::regex_search(member, name, std::regex(R"(\(\*(\w+)\))")) ||
            std::regex_search(member, name, std::regex(R"((\w+)\s*(?:\[[^\]]*\])?\s*$)"))) {
            fields.push_back(name[1]);
        }
    }
    return fields;
}

// Section 5: one row per interface version up to this release's, the record's fields each in
// the row of the version that added it, the slots of version 1 in its row and every slot served
// in one row; and the version this release's host gives.
TEST(PluginKitDocument, TellsWhatEachInterfaceVersionAdded) {
    const std::vector<std::string> guide = Guide();
    const std::size_t section = FindLine(guide, "## 5. Hosts older and newer than the kit");
    const auto rows = documents::TableRows(guide, FindLine(guide, "| Version | Fields of `HostPlatform` | Slots |", section));
    ASSERT_EQ(rows.size(), kHostPlatformVersion)
        << kGuide << ", section 5: a row for each interface version from 1 to " << kHostPlatformVersion;
    std::vector<std::string> fields;
    std::vector<int> served;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        ASSERT_EQ(row.size(), 3u);
        SCOPED_TRACE(kGuide + std::string(", section 5, version ") + row[0]);
        EXPECT_EQ(row[0], std::to_string(i + 1));
        const std::vector<std::string> added = Quoted(row[1]);
        fields.insert(fields.end(), added.begin(), added.end());
        if (i + 1 == kHostPlatformServedSlotsVersion) {
            EXPECT_NE(std::find(added.begin(), added.end(), "servedSlots"), added.end())
                << "servedSlots came with version " << kHostPlatformServedSlotsVersion;
        }
        const std::vector<int> slots = Numbers(row[2]);
        if (i == 0) {
            EXPECT_EQ(slots, NumbersOf<ServedSlotsOfVersion1>()) << "not the slots of ServedSlotsOfVersion1";
        }
        served.insert(served.end(), slots.begin(), slots.end());
    }
    EXPECT_EQ(fields, HostPlatformFields()) << kGuide << ", section 5: not the fields of HostPlatform in plugin_abi.h";
    std::sort(served.begin(), served.end());
    EXPECT_EQ(served, NumbersOf<ServedSlots>()) << kGuide << ", section 5: not the slots of ServedSlots, each once";

    const std::vector<std::string> example = FencedBlock(guide, "```cpp", section);
    std::smatch version;
    ASSERT_TRUE(std::any_of(example.begin(), example.end(), [&](const std::string& line) {
        return std::regex_search(line, version, std::regex(R"(// (\d+) for this release's host)"));
    })) << kGuide << ", section 5: no \"N for this release's host\"";
    EXPECT_EQ(std::stoul(version[1]), kHostPlatformVersion)
        << kGuide << ", section 5: HostInterfaceVersion() of this release's host";
}

bool Known(const std::string& format) { return plugin_log::ReadConversion(format, 0).known; }

// Reads as a whole conversion.
bool Whole(const std::string& format) {
    const plugin_log::Conversion c = plugin_log::ReadConversion(format, 0);
    return c.known && c.end == format.size();
}

// Section 2's list of the log's conversions, flags and sizes, and of the sizes it does not know,
// against the reader the host formats with: each listed one reads, and every one the reader takes
// is listed.
TEST(PluginKitDocument, ListsTheLogConversionsTheHostReads) {
    const std::string text = Paragraph(Guide(), "`HostLog(0, format, arguments...)`");
    std::smatch part;
    ASSERT_TRUE(std::regex_search(text, part, std::regex(R"(conversions `([^`]*)`)")));
    const std::vector<std::string> conversions = Items(part[1]);
    ASSERT_TRUE(std::regex_search(text, part, std::regex(R"(flags \(`([^`]*)` and blank\))")));
    std::vector<std::string> flags = Items(part[1]);
    flags.push_back(" ");
    ASSERT_TRUE(std::regex_search(text, part, std::regex(R"(the sizes ((?:`\w+`(?:, | and )?)+))")));
    const std::vector<std::string> sizes = Quoted(part[1].str());
    ASSERT_TRUE(std::regex_search(text, part, std::regex(R"(`%n`, the floating-point conversions and the sizes ((?:`\w+`(?:, )?)+) are unknown)")));
    const std::vector<std::string> unknownSizes = Quoted(part[1].str());
    ASSERT_FALSE(conversions.empty() || sizes.empty() || unknownSizes.empty()) << text;

    const auto listed = [](const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    for (const std::string& c : conversions) {
        EXPECT_TRUE(Whole(c)) << c << " is listed but unknown";
    }
    for (const std::string& f : flags) {
        EXPECT_TRUE(Whole("%" + f + "d")) << "flag '" << f << "' is listed but unknown";
    }
    for (const std::string& s : sizes) {
        EXPECT_TRUE(Whole("%" + s + "d")) << "size " << s << " is listed but unknown";
    }
    for (const std::string& s : unknownSizes) {
        EXPECT_FALSE(Known("%" + s + "d")) << "size " << s << " is known";
    }
    EXPECT_FALSE(Known("%n"));
    for (const char* f : {"%f", "%e", "%g", "%a", "%F", "%E", "%G", "%A"}) {
        EXPECT_FALSE(Known(f)) << f;
    }
    for (const char* width : {"%5d", "%*d", "%.3d", "%.*d"}) {
        EXPECT_TRUE(Whole(width)) << width;
    }

    for (int c = 0x21; c < 0x7F; ++c) {
        const std::string one(1, static_cast<char>(c));
        if (Whole("%" + one)) {
            EXPECT_TRUE(listed(conversions, "%" + one)) << "%" << one << " is known but not listed";
        }
        const bool widthOrPrecision = (c >= '1' && c <= '9') || c == '*' || c == '.';
        if (Whole("%" + one + "d") && !widthOrPrecision && !listed(sizes, one)) {
            EXPECT_TRUE(listed(flags, one)) << "'" << one << "' is known before d but not listed";
        }
        for (int d = 'A'; d <= 'z'; ++d) {
            const std::string two = one + static_cast<char>(d);
            if (std::isalpha(c) && std::isalpha(d) && Whole("%" + two + "d")) {
                EXPECT_TRUE(listed(sizes, two)) << "size " << two << " is known but not listed";
            }
        }
    }
}

// The headers section 1 says are installed are the module frame's public headers, which are
// all a plug-in sees.
TEST(PluginKitDocument, ListsTheHeadersAPlugInSees) {
    const std::vector<std::string> guide = Guide();
    std::vector<std::string> listed;
    for (const auto& row : documents::TableRows(guide, FindLine(guide, "## 1. Install the kit"))) {
        if (row.size() < 2 || row[0] != "the plug-in headers") continue;
        for (const std::string& path : Quoted(row[1])) listed.push_back(path.substr(path.find("platform/host/") + 14));
    }
    std::smatch list;
    const std::string cmake = documents::SourceText("platform/host/CMakeLists.txt");
    ASSERT_TRUE(std::regex_search(cmake, list, std::regex(R"(layer_headers\(module_frame PUBLIC ([^)]*)\))")));
    std::vector<std::string> frame = Items(list[1]);
    std::sort(listed.begin(), listed.end());
    std::sort(frame.begin(), frame.end());
    EXPECT_EQ(listed, frame) << kGuide << ", section 1: the plug-in headers are not module_frame's public ones";
}

// docs/host.md's table of the services has a row for every slot the host serves and none
// other, and the interface version it gives is this release's.
TEST(HostGuide, DescribesEveryServedSlotAndTheInterfaceVersion) {
    const std::vector<std::string> guide = documents::SourceLines("docs/host.md");
    std::vector<int> described;
    for (const auto& row : documents::TableRows(guide, FindLine(guide, "## The services"))) {
        ASSERT_FALSE(row.empty());
        const std::vector<int> slots = Numbers(row[0]);
        described.insert(described.end(), slots.begin(), slots.end());
    }
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described, NumbersOf<ServedSlots>())
        << "docs/host.md, The services: not a row for each slot of ServedSlots, each once";
    std::string text;
    for (const std::string& line : guide) text += line + " ";
    std::smatch version;
    ASSERT_TRUE(std::regex_search(text, version, std::regex(R"(\(`kHostPlatformVersion`, (\d+)\))")))
        << "docs/host.md no longer gives the interface version as (`kHostPlatformVersion`, N)";
    EXPECT_EQ(std::stoul(version[1]), kHostPlatformVersion) << "docs/host.md: the interface version";
}

}  // namespace
