// bbshost's synopsis and option lists as README, docs/host.md and bbshost(1) give them, against
// the option table of the command line (platform/host/command_line.cpp), from which the usage
// and --help are made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/host/command_line.h"
#include "tests/documents/document_text.h"
#include "tests/support/text_lines.h"

namespace {

using documents::SourceLines;
using documents::Squeezed;

// The synopsis lines as the usage prints them, each on one line, blanks squeezed.
std::vector<std::string> UsageSynopsis() {
    std::string usage = host::Usage();
    // The prefix is the 7 characters of "usage: ", dropped so that the first synopsis begins with
    // "bbshost" like those in the documents.
    usage.erase(0, std::string("usage: ").size());
    std::vector<std::string> synopsis;
    for (const std::string& line : bbs_test::Lines(usage)) {
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        // A continuation is an indented line whose first word does not start with "bbshost"; an
        // indented "bbshost" line still opens a new synopsis. The first line that is not blank has
        // to open one, because back() needs an element to append to.
        if (line.starts_with(" ") && !line.substr(line.find_first_not_of(' ')).starts_with("bbshost")) {
            synopsis.back() += " " + line;
        } else {
            synopsis.push_back(line);
        }
    }
    // Squeezing waits until the lines are joined, since the indentation decides above which lines
    // are continuations.
    for (std::string& line : synopsis) line = Squeezed(line);
    return synopsis;
}

// Lines that start with "bbshost" begin a synopsis line; the others continue it.
std::vector<std::string> JoinedSynopsis(const std::vector<std::string>& lines) {
    std::vector<std::string> synopsis;
    for (const std::string& line : lines) {
        const std::string text = Squeezed(line);
        if (text.empty()) continue;
        // Text ahead of the first "bbshost" becomes an entry of its own: back() is not called on
        // an empty list, and the stray text shows up as a difference in the comparison.
        if (text.starts_with("bbshost") || synopsis.empty()) {
            synopsis.push_back(text);
        } else {
            synopsis.back() += " " + text;
        }
    }
    return synopsis;
}

// Makes texts comparable without regard to case or spaces: "--name value" and "--name VALUE" both
// become "--NAMEVALUE". Word boundaries are lost too, so this form serves for comparing only.
std::string Folded(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    // toupper is undefined for negative values other than EOF, hence the cast for bytes above
    // 0x7F.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "--name VALUE" for each option of the table.
std::vector<std::string> TableOptions() {
    std::vector<std::string> options;
    for (const host::OptionSpelling& option : host::OptionSpellings()) {
        std::string text = "--" + std::string(option.name);
        if (!option.valueName.empty()) text += " " + std::string(option.valueName);
        options.push_back(text);
    }
    // Sorted because the documents may list the options in another order; duplicates stay, so an
    // option listed twice still makes a difference.
    std::sort(options.begin(), options.end());
    return options;
}

// Whole lists are compared, so a missing, additional or reordered synopsis fails, while line
// breaks and indentation within one do not matter.
TEST(OptionDocuments, SynopsesInReadmeAndHostGuideAreTheUsage) {
    const std::vector<std::string> readme = SourceLines("README.md");
    std::vector<std::string> readmeBlock;
    // Starts after the heading, which would itself end the loop. The block goes on over empty
    // lines and lines indented by four blanks, up to the first other text.
    for (std::size_t i = documents::FindLine(readme, "## bbshost and NODRIX") + 1;
         i < readme.size() && (readme[i].empty() || readme[i].starts_with("    ")); ++i) {
        readmeBlock.push_back(readme[i]);
    }
    const std::vector<std::string> guide = SourceLines("docs/host.md");
    const std::vector<std::string> guideBlock =
        documents::FencedBlock(guide, "```", documents::FindLine(guide, "## Command line"));
    EXPECT_EQ(JoinedSynopsis(readmeBlock), UsageSynopsis())
        << "README.md, the block below \"## bbshost and NODRIX\": the synopsis as `bbshost "
           "--help` prints it (the option table in platform/host/command_line.cpp)";
    EXPECT_EQ(JoinedSynopsis(guideBlock), UsageSynopsis())
        << "docs/host.md, the block below \"## Command line\": the synopsis as `bbshost --help` "
           "prints it (the option table in platform/host/command_line.cpp)";
}

// The manual page writes value names in small letters and spaces its fonts its own way: the
// words and their order are what count.
TEST(OptionDocuments, ManualPageSynopsisIsTheUsage) {
    std::vector<std::string> lines;
    for (const std::string& line : documents::ManSection(SourceLines("man/bbshost.1"), "SYNOPSIS")) {
        // A .br request becomes an empty line, which the loop below takes as the end of a
        // synopsis.
        lines.push_back(line == ".br" ? "" : documents::ManText(line));
    }
    std::vector<std::string> page;
    std::string current;
    for (const std::string& line : lines) {
        if (line.empty()) {
            // Skipping an empty collection keeps breaks in a row from adding empty entries.
            if (!current.empty()) page.push_back(Folded(current));
            current.clear();
        } else {
            current += " " + line;
        }
    }
    // The last synopsis need not have a break after it, so it is added here.
    if (!current.empty()) page.push_back(Folded(current));
    std::vector<std::string> usage;
    for (const std::string& line : UsageSynopsis()) usage.push_back(Folded(line));
    EXPECT_EQ(page, usage) << "man/bbshost.1, SYNOPSIS: the synopsis as `bbshost --help` prints "
                              "it (the option table in platform/host/command_line.cpp)";
}

TEST(OptionDocuments, HostGuideAndManualPageDescribeEveryOption) {
    const std::vector<std::string> guide = SourceLines("docs/host.md");
    std::vector<std::string> guideOptions;
    for (const auto& row :
         documents::TableRows(guide, documents::FindLine(guide, "## Command line"))) {
        if (row.empty()) continue;
        for (const std::string& quoted : documents::Quoted(row[0])) {
            // A quoted text such as `-- ARG` begins with two dashes but names no option, so it is
            // left out.
            if (quoted.starts_with("--") && !quoted.starts_with("-- ")) guideOptions.push_back(quoted);
        }
    }
    std::sort(guideOptions.begin(), guideOptions.end());
    EXPECT_EQ(guideOptions, TableOptions())
        << "docs/host.md, the table below \"## Command line\": a row per option of the table in "
           "platform/host/command_line.cpp, spelled `--name VALUE`";

    std::vector<std::string> pageOptions;
    for (const auto& item :
         documents::ManItems(documents::ManSection(SourceLines("man/bbshost.1"), "OPTIONS"))) {
        // Folded because the page may write value names in small letters; tags that are not
        // options are passed over.
        if (item.tag.starts_with("--") && !item.tag.starts_with("-- ")) pageOptions.push_back(Folded(item.tag));
    }
    std::sort(pageOptions.begin(), pageOptions.end());
    std::vector<std::string> folded;
    for (const std::string& option : TableOptions()) folded.push_back(Folded(option));
    // Folding can change the order, so the earlier sort is not enough: "--a B" sorts before
    // "--a-c" (blank before dash), but "--AB" sorts after "--A-C".
    std::sort(folded.begin(), folded.end());
    EXPECT_EQ(pageOptions, folded) << "man/bbshost.1, OPTIONS: a .TP paragraph per option of the "
                                      "table in platform/host/command_line.cpp";
}

}  // namespace
