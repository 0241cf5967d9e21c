// The exit codes of vok and bbshost as README, docs/vok.md, docs/host.md, docs/install.md and
// the manual pages give them, against the programs' own constants: every kExit... constant in
// the headers of vok/ (vok/exit_codes.h) and of platform/host/ (host_session.h), read from the
// source, so that a code added there is looked for in every document.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/documents/document_text.h"

namespace {

using documents::SourceLines;
using Codes = std::set<int>;

// The value of a constant's initialiser: a number, or a sum of numbers and signal names.
bool Evaluate(const std::string& expression, int& value) {
    static const std::pair<const char*, int> kSignals[] = {
        {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT},
        {"SIGKILL", SIGKILL}, {"SIGPIPE", SIGPIPE}, {"SIGTERM", SIGTERM},
    };
    value = 0;
    const std::regex term(R"(\s*(\d+|SIG[A-Z]+)\s*(\+|$))");
    std::size_t at = 0;
    for (std::smatch match; at < expression.size();) {
        const std::string rest = expression.substr(at);
        if (!std::regex_search(rest, match, term, std::regex_constants::match_continuous)) {
            return false;
        }
        const std::string word = match[1];
        if (std::isdigit(static_cast<unsigned char>(word[0]))) {
            value += std::stoi(word);
        } else {
            bool known = false;
            for (const auto& [name, number] : kSignals) {
                if (word == name) value += number, known = true;
            }
            if (!known) return false;
        }
        at += static_cast<std::size_t>(match.length(0));
    }
    return at > 0;
}

// Every "kExit... = value;" in the headers directly in directory.
Codes ProgramCodes(const std::string& directory) {
    Codes codes;
    const std::regex constant(R"(\bkExit\w*\s*=\s*([^;]+);)");
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(PROJECT_SOURCE_DIR) + "/" + directory)) {
        if (entry.path().extension() != ".h") continue;
        const std::string file = directory + "/" + entry.path().filename().string();
        for (const std::string& line : SourceLines(file)) {
            std::smatch match;
            if (!std::regex_search(line, match, constant)) continue;
            int value = 0;
            EXPECT_TRUE(Evaluate(match[1], value))
                << file << ": cannot read the exit code in \"" << line
                << "\": give it as a number (or a number plus a signal name)";
            codes.insert(value);
        }
    }
    return codes;
}

int Code(const std::string& cell) {
    return cell.find_first_not_of("0123456789") == std::string::npos && !cell.empty()
               ? std::stoi(cell)
               : -1;
}

// The codes in the first column of the table below heading (or a line starting with it).
Codes TableCodes(const std::string& document, const std::string& heading) {
    const std::vector<std::string> lines = SourceLines(document);
    std::size_t at = 0;
    while (at < lines.size() && !lines[at].starts_with(heading)) ++at;
    EXPECT_LT(at, lines.size()) << document << ": no line \"" << heading << "\"";
    Codes codes;
    for (const auto& row : documents::TableRows(lines, at)) {
        if (!row.empty()) codes.insert(Code(row[0]));
    }
    return codes;
}

// docs/install.md: one table for both programs, the program named on its first row.
Codes InstallGuideCodes(const std::string& program) {
    const std::vector<std::string> lines = SourceLines("docs/install.md");
    Codes codes;
    std::string current;
    for (const auto& row : documents::TableRows(lines, documents::FindLine(lines, "## Exit codes"))) {
        if (row.size() < 2) continue;
        if (!row[0].empty()) current = row[0];
        if (current == "`" + program + "`") codes.insert(Code(row[1]));
    }
    return codes;
}

// The tags of the EXIT STATUS paragraphs of a manual page.
Codes ManualPageCodes(const std::string& page) {
    Codes codes;
    for (const auto& item : documents::ManItems(documents::ManSection(SourceLines(page), "EXIT STATUS"))) {
        codes.insert(Code(item.tag));
    }
    return codes;
}

TEST(ExitCodeDocuments, EveryDocumentListsExactlyVoksCodes) {
    const Codes codes = ProgramCodes("vok");
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(TableCodes("README.md", "Exit codes:"), codes)
        << "README.md, the table below \"Exit codes:\": a row per exit code of vok (vok/exit_codes.h)";
    EXPECT_EQ(TableCodes("docs/vok.md", "## Exit codes"), codes)
        << "docs/vok.md, \"## Exit codes\": a row per exit code of vok (vok/exit_codes.h)";
    EXPECT_EQ(InstallGuideCodes("vok"), codes)
        << "docs/install.md, \"## Exit codes\": a row per exit code of vok (vok/exit_codes.h)";
    EXPECT_EQ(ManualPageCodes("man/vok.1"), codes)
        << "man/vok.1, EXIT STATUS: a .TP paragraph per exit code of vok (vok/exit_codes.h)";
}

TEST(ExitCodeDocuments, EveryDocumentListsExactlyBbshostsCodes) {
    const Codes codes = ProgramCodes("platform/host");
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(TableCodes("README.md", "Exit codes of `bbshost`:"), codes)
        << "README.md, the table below \"Exit codes of `bbshost`:\": a row per exit code of "
           "bbshost (the kExit... constants in platform/host)";
    EXPECT_EQ(TableCodes("docs/host.md", "## Exit codes"), codes)
        << "docs/host.md, \"## Exit codes\": a row per exit code of bbshost (the kExit... "
           "constants in platform/host)";
    EXPECT_EQ(InstallGuideCodes("bbshost"), codes)
        << "docs/install.md, \"## Exit codes\": a row per exit code of bbshost (the kExit... "
           "constants in platform/host)";
    EXPECT_EQ(ManualPageCodes("man/bbshost.1"), codes)
        << "man/bbshost.1, EXIT STATUS: a .TP paragraph per exit code of bbshost (the kExit... "
           "constants in platform/host)";
}

}  // namespace
