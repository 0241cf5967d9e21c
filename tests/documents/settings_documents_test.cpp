// NODRIX's keys as README, docs/nodrix.md, docs/install.md, nodrix(7) and packaging/bbs.ini
// give them, against settingsKeys, the table that ReadSettings reads them by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodrix/settings.h"
#include "platform/host/ini_config.h"
#include "tests/documents/document_text.h"

namespace {

using documents::SourceLines;

std::vector<std::string> TableKeys() {
    std::vector<std::string> keys;
    for (const SettingsKey& entry : settingsKeys) keys.emplace_back(entry.key);
    return keys;
}

// The characters a value may have: the buffer's size less its terminator.
std::string Characters(const SettingsKey& entry) {
    return std::to_string(entry.buffer.size - 1) + " characters";
}

// The default of a key whose value is a text or a number ("" for a text without one); the
// yes/no keys' defaults are words of the documents' own.
std::string DefaultOf(const SettingsKey& entry) {
    if (entry.judged == Judged::minutes) return std::to_string(entry.defaultNumber);
    if (entry.judged == Judged::text && entry.defaultText != nullptr) return entry.defaultText;
    return "";
}

bool HasDefault(const SettingsKey& entry) {
    return entry.judged == Judged::minutes || entry.judged == Judged::text;
}

struct IniExample {
    const char* document;
    std::vector<std::string> lines;
};

std::vector<IniExample> IniExamples() {
    const std::vector<std::string> nodrixPage = SourceLines("man/nodrix.7");
    const std::vector<std::string> configuration = documents::ManSection(nodrixPage, "CONFIGURATION");
    std::vector<std::string> manBlock;
    for (std::size_t i = documents::FindLine(configuration, ".nf") + 1;
         i < configuration.size() && configuration[i] != ".fi"; ++i) {
        manBlock.push_back(documents::ManText(configuration[i]));
    }
    return {
        {"README.md", documents::FencedBlock(SourceLines("README.md"), "```ini")},
        {"docs/nodrix.md", documents::FencedBlock(SourceLines("docs/nodrix.md"), "```ini")},
        {"man/nodrix.7 (CONFIGURATION, the example)", manBlock},
        {"packaging/bbs.ini", SourceLines("packaging/bbs.ini")},
    };
}

// Every example configuration names each key once, in the order they are read, and gives
// values that the host hands over whole (a longer one is refused, as if the key were absent).
TEST(SettingsDocuments, IniExamplesGiveEveryKeyInTheOrderTheyAreRead) {
    for (const IniExample& example : IniExamples()) {
        SCOPED_TRACE(example.document);
        std::vector<std::string> keys;
        for (const auto& [key, value] : documents::IniKeys(example.lines, "NODRIX")) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, TableKeys()) << example.document
                                     << ": the [NODRIX] example lists the keys of settingsKeys "
                                        "(nodrix/settings.h), one line each, in its order";
        std::string text;
        for (const std::string& line : example.lines) text += line + "\n";
        const auto parsed = host::ParseIni(text);
        ASSERT_TRUE(parsed) << example.document << ": line " << parsed.Error().line << ": "
                            << parsed.Error().problem;
        for (const SettingsKey& entry : settingsKeys) {
            const auto value = parsed.Value().Find("NODRIX", entry.key);
            if (!value) continue;
            EXPECT_LT(value->size(), static_cast<std::size_t>(entry.buffer.size))
                << example.document << ": the value of " << entry.key << " is longer than the "
                << Characters(entry) << " it is read into";
        }
    }
}

// docs/nodrix.md's reference table: a row per key in the order read, with the characters a
// value may have and, for a text or a number, its default.
TEST(SettingsDocuments, NodrixReferenceTableHasARowPerKeyWithItsSizeAndDefault) {
    const std::vector<std::string> lines = SourceLines("docs/nodrix.md");
    const auto rows =
        documents::TableRows(lines, documents::FindLine(lines, "## Configuration reference"));
    std::vector<std::string> keys;
    for (const auto& row : rows) keys.push_back(row.empty() ? "" : row[0]);
    std::vector<std::string> expected;
    for (const std::string& key : TableKeys()) expected.push_back("`" + key + "`");
    ASSERT_EQ(keys, expected) << "docs/nodrix.md, Configuration reference: a row per key of "
                                 "settingsKeys (nodrix/settings.h), in its order";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SettingsKey& entry = settingsKeys[i];
        ASSERT_GE(rows[i].size(), 3u) << entry.key;
        EXPECT_EQ(rows[i][1], Characters(entry)) << "docs/nodrix.md: the row of " << entry.key;
        if (!HasDefault(entry)) continue;
        const std::string byDefault = DefaultOf(entry);
        EXPECT_EQ(rows[i][2], byDefault.empty()                  ? "none"
                              : entry.judged == Judged::minutes ? byDefault
                                                                : "`" + byDefault + "`")
            << "docs/nodrix.md: the default of " << entry.key;
    }
}

// nodrix(7) describes each key in a paragraph of its own, in the order read, starting with the
// characters a value may have and naming a text's or a number's default.
TEST(SettingsDocuments, NodrixManualPageDescribesEveryKeyWithItsSizeAndDefault) {
    const auto items =
        documents::ManItems(documents::ManSection(SourceLines("man/nodrix.7"), "CONFIGURATION"));
    std::vector<std::string> keys;
    for (const auto& item : items) keys.push_back(item.tag);
    ASSERT_EQ(keys, TableKeys()) << "man/nodrix.7, CONFIGURATION: a .TP paragraph per key of "
                                    "settingsKeys (nodrix/settings.h), in its order";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SettingsKey& entry = settingsKeys[i];
        EXPECT_TRUE(items[i].body.starts_with(Characters(entry) + "."))
            << "man/nodrix.7: the paragraph of " << entry.key << " starts with \""
            << Characters(entry) << ".\", not: " << items[i].body;
        if (const std::string byDefault = DefaultOf(entry); !byDefault.empty()) {
            EXPECT_NE(items[i].body.find(byDefault), std::string::npos)
                << "man/nodrix.7: the paragraph of " << entry.key << " names its default "
                << byDefault;
        }
    }
}

// docs/install.md names the keys in a list of its own.
TEST(SettingsDocuments, InstallGuideNamesEveryKeyInOrder) {
    std::string paragraph;
    bool in = false;
    for (const std::string& line : SourceLines("docs/install.md")) {
        if (line.starts_with("The NODRIX keys (")) in = true;
        if (in && line.empty()) break;
        if (in) paragraph += line + " ";
    }
    const auto close = paragraph.find(')');
    ASSERT_NE(close, std::string::npos) << "docs/install.md: the paragraph \"The NODRIX keys (...)\"";
    EXPECT_EQ(documents::Quoted(paragraph.substr(0, close)), TableKeys())
        << "docs/install.md: \"The NODRIX keys (...)\" names the keys of settingsKeys "
           "(nodrix/settings.h) in its order";
}

}  // namespace
