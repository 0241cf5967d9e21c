// Reading the project's documents in the tests that check them against the programs' tables:
// Markdown tables and fenced blocks, INI blocks, and manual pages turned into plain text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace documents {

// A file of the source tree (path from its top), whole or as its lines; a test failure and
// nothing when it cannot be read.
std::string SourceText(const std::string& path);
std::vector<std::string> SourceLines(const std::string& path);

// The index of the first line from `from` on that equals line, or lines.size().
std::size_t FindLine(const std::vector<std::string>& lines, std::string_view line,
                     std::size_t from = 0);

// The rows of the first Markdown table from `from` on, each as its cells trimmed of blanks,
// without the header row and the separator row.
std::vector<std::vector<std::string>> TableRows(const std::vector<std::string>& lines,
                                                std::size_t from);

// The lines between the first fence line equal to opening (such as "```ini") from `from` on
// and the closing "```".
std::vector<std::string> FencedBlock(const std::vector<std::string>& lines,
                                     std::string_view opening, std::size_t from = 0);

// Each text between backquotes in text, in order.
std::vector<std::string> Quoted(std::string_view text);

// The key = value lines of section in INI lines (up to the next section), in order, key and
// value trimmed.
std::vector<std::pair<std::string, std::string>> IniKeys(const std::vector<std::string>& lines,
                                                         std::string_view section);

// One line of a manual page's source as the reader sees its text: a font request (.B, .I,
// .BR, .RB, .IR, .BI, ...) gives its arguments (joined by blanks for .B and .I, run together
// for the alternating ones), any other request gives nothing, and the escapes \- \e \(aq \(dq
// \(bu "\ " become their characters, font escapes nothing.
std::string ManText(std::string_view line);

// A tagged paragraph of a manual page: the text of the line after .TP, and the text that
// follows it up to the next paragraph request.
struct ManItem {
    std::string tag;
    std::string body;
};

// The lines of the section .SH name of a manual page's source, up to the next .SH.
std::vector<std::string> ManSection(const std::vector<std::string>& page, std::string_view name);

// The tagged paragraphs of a section's lines.
std::vector<ManItem> ManItems(const std::vector<std::string>& section);

// text with every run of blanks made one blank, and none at either end.
std::string Squeezed(std::string_view text);

}  // namespace documents
