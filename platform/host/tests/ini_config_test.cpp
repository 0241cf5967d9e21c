/*
 * Checks the INI parser by giving it short texts and looking values up in the result. Valid texts
 * go through Parse, which turns a parse error into a test failure, and are then queried with Find
 * by section and key. Invalid texts go straight to host::ParseIni, since there the error and its
 * line number are what is tested. Find returns an optional, so a missing key and an empty value
 * stay apart.
 */
#include "platform/host/ini_config.h"

#include <gtest/gtest.h>

namespace {

host::IniConfig Parse(std::string_view text) {
    auto parsed = host::ParseIni(text);
    // ADD_FAILURE marks the test as failed without leaving it, so the caller goes on with an empty
    // configuration.
    if (!parsed) {
        ADD_FAILURE() << "line " << parsed.Error().line << ": " << parsed.Error().problem;
        return {};
    }
    return std::move(parsed).Value();
}

TEST(IniConfig, ReadsSectionsAndKeysWithoutRegardToCase) {
    const auto config = Parse(
        "; the plug-in\n"
        "# another comment\n"
        "\n"
        "[NODRIX]\n"
        "  Log = Yes  \n"
        "MaxSemaAge=90\r\n"
        "[other]\n"
        "Log = No\n");
    EXPECT_EQ(config.Find("nodrix", "LOG"), "Yes");
    EXPECT_EQ(config.Find("NODRIX", "maxsemaage"), "90");
    EXPECT_EQ(config.Find("OTHER", "log"), "No");
    EXPECT_FALSE(config.Find("NODRIX", "PressEnter").has_value());
    EXPECT_FALSE(config.Find("MISSING", "Log").has_value());
}

// Only quotes around the whole value are taken off; those inside it stay, as does a semicolon
// after it.
TEST(IniConfig, QuotesKeepBlanksAndEmptyValuesAreValues) {
    const auto config = Parse(
        "[S]\n"
        "padded = \"  a b  \"\n"
        "empty =\n"
        "quotedEmpty = \"\"\n"
        "inner = a \"b\" c\n"
        "comment = x ; not a comment\n");
    EXPECT_EQ(config.Find("S", "padded"), "  a b  ");
    EXPECT_EQ(config.Find("S", "empty"), "");
    EXPECT_EQ(config.Find("S", "quotedEmpty"), "");
    EXPECT_EQ(config.Find("S", "inner"), "a \"b\" c");
    EXPECT_EQ(config.Find("S", "comment"), "x ; not a comment");
}

// [A] and [a] are one section, so K=3 replaces k=1, while the k of [B] is left alone.
TEST(IniConfig, LaterLineForAKeyWinsAndSectionsMerge) {
    const auto config = Parse("[A]\nk=1\n[B]\nk=2\n[a]\nK=3\nj=4\n");
    EXPECT_EQ(config.Find("A", "k"), "3");
    EXPECT_EQ(config.Find("A", "j"), "4");
    EXPECT_EQ(config.Find("B", "k"), "2");
}

TEST(IniConfig, KeysBeforeAnySectionBelongToTheUnnamedSection) {
    const auto config = Parse("k = top\n[A]\nk = a\n");
    EXPECT_EQ(config.Find("", "k"), "top");
    EXPECT_EQ(config.Find("A", "k"), "a");
}

// The second text has no section line, so an unskipped mark would become part of the key's name.
TEST(IniConfig, AByteOrderMarkAtTheStartIsSkipped) {
    const auto config = Parse("\xEF\xBB\xBF[NODRIX]\r\nLog = Yes\r\n");
    EXPECT_EQ(config.Find("NODRIX", "Log"), "Yes");
    EXPECT_EQ(Parse("\xEF\xBB\xBFk = top\n").Find("", "k"), "top");
}

TEST(IniConfig, JunkLineMakesTheFileInvalidAndNamesTheLine) {
    struct Case {
        std::string text;
        std::size_t line;
    } cases[] = {
        {"[A]\nLog Yes\n", 2},
        {"[A]\nk=1\n\n[B\n", 4},
        {"[]\n", 1},
        {"[A]\n = value\n", 2},
        {"[A]\nk = \"open\n", 2},
        {"[A]\nk = \"\n", 2},
        {std::string("[A]\nk = a\0b\n", 12), 2},
        {"junk", 1},
        // A byte-order mark is skipped only at the very start of the file.
        {"[A]\n\xEF\xBB\xBF[B]\n", 2},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[A]\n", 1},
    };
    for (const Case& c : cases) {
        auto parsed = host::ParseIni(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.Error().line, c.line) << c.text;
        EXPECT_FALSE(parsed.Error().problem.empty());
    }
}

}  // namespace
