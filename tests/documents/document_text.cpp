/*
 * Loads files of the source tree and picks out of their lines the parts the document tests
 * compare: table rows, fenced blocks, INI keys, backquoted words and tagged paragraphs of manual
 * pages. Text is read once through SourceText and then passed along by the caller, so the
 * functions share no changing state. For manual pages, ManSection cuts out the raw lines of a
 * section, ManItems groups them, and ManText turns each line into plain text. A search that finds
 * nothing gives an empty result; only an unreadable file is reported as a test failure here.
 */
#include "tests/documents/document_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/text_lines.h"

namespace documents {

namespace {

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of nothing but blanks has to leave here: substr with npos as its start would throw.
    if (first == std::string_view::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// A request's arguments: split at blanks, a double-quoted argument kept whole.
std::vector<std::string> RequestArguments(std::string_view text) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        std::string argument;
        if (text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) argument += text[i];
            // Steps over the closing quote. When that quote is missing, i ends one past the size,
            // which the bounds checks of the loops allow for.
            ++i;
        } else {
            for (; i < text.size() && text[i] != ' '; ++i) argument += text[i];
        }
        arguments.push_back(argument);
    }
    return arguments;
}

// Scans once from left to right and jumps over each escape it replaces, so a produced backslash is
// not read again: \e- gives \- and not a plain hyphen. An escape outside the table stays as
// written.
std::string Unescaped(std::string_view text) {
    static const std::pair<std::string_view, std::string_view> kEscapes[] = {
        {"\\-", "-"}, {"\\e", "\\"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\(bu", "*"},
        {"\\ ", " "}, {"\\&", ""},   {"\\fB", ""},   {"\\fI", ""},    {"\\fR", ""},
        {"\\fP", ""},
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [escape, character] : kEscapes) {
            if (text.substr(i, escape.size()) == escape) {
                out += character;
                i += escape.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

// Compares only the start of the line, so requests with arguments, such as .SH NAME, count too.
bool IsParagraphRequest(std::string_view line) {
    for (std::string_view request : {".TP", ".PP", ".IP", ".SH", ".SS", ".RS", ".RE", ".nf"}) {
        if (line.substr(0, request.size()) == request) return true;
    }
    return false;
}

}  // namespace

std::string SourceText(const std::string& path) {
    std::ifstream in(std::string(PROJECT_SOURCE_DIR) + "/" + path, std::ios::binary);
    if (!in) {
        // This failure does not stop the test, so callers go on with empty text.
        ADD_FAILURE() << "cannot read " << path;
        return "";
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SourceLines(const std::string& path) { return bbs_test::Lines(SourceText(path)); }

std::size_t FindLine(const std::vector<std::string>& lines, std::string_view line,
                     std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        // Because a miss gives lines.size(), the result can be handed on as a start index:
        // TableRows and FencedBlock then return nothing.
        if (lines[i] == line) return i;
    }
    return lines.size();
}

std::vector<std::vector<std::string>> TableRows(const std::vector<std::string>& lines,
                                                std::size_t from) {
    std::size_t i = from;
    while (i < lines.size() && !lines[i].starts_with("|")) ++i;
    std::vector<std::vector<std::string>> rows;
    // Skips the header and separator rows by position, without checking what they hold.
    for (i += 2; i < lines.size() && lines[i].starts_with("|"); ++i) {
        std::vector<std::string> cells;
        // Cells end at a '|' that is not escaped ("\|" stands in a cell).
        std::string cell;
        // Starts behind the leading '|'. A cell is stored only when its closing '|' is met, so | a
        // | b\|c | gives "a" and "b|c", and text after the last '|' is dropped.
        for (std::size_t c = 1; c < lines[i].size(); ++c) {
            if (lines[i][c] == '\\' && c + 1 < lines[i].size() && lines[i][c + 1] == '|') {
                cell += '|';
                ++c;
            } else if (lines[i][c] == '|') {
                cells.push_back(Trimmed(cell));
                cell.clear();
            } else {
                cell += lines[i][c];
            }
        }
        rows.push_back(cells);
    }
    return rows;
}

std::vector<std::string> FencedBlock(const std::vector<std::string>& lines,
                                     std::string_view opening, std::size_t from) {
    std::vector<std::string> block;
    std::size_t i = FindLine(lines, opening, from);
    for (++i; i < lines.size() && lines[i] != "```"; ++i) block.push_back(lines[i]);
    return block;
}

std::vector<std::string> Quoted(std::string_view text) {
    std::vector<std::string> quoted;
    for (std::size_t open = text.find('`'); open != std::string_view::npos;) {
        const std::size_t close = text.find('`', open + 1);
        // A last backquote without a partner ends the search and adds nothing.
        if (close == std::string_view::npos) break;
        quoted.emplace_back(text.substr(open + 1, close - open - 1));
        open = text.find('`', close + 1);
    }
    return quoted;
}

std::vector<std::pair<std::string, std::string>> IniKeys(const std::vector<std::string>& lines,
                                                         std::string_view section) {
    std::vector<std::pair<std::string, std::string>> keys;
    bool inSection = false;
    for (const std::string& raw : lines) {
        const std::string line = Trimmed(raw);
        if (line.starts_with("[")) {
            // Each header line switches the state anew, so a section that appears twice gives the
            // keys of both parts.
            inSection = line == "[" + std::string(section) + "]";
        } else if (inSection && !line.empty() && line[0] != ';' && line[0] != '#') {
            // Only the first '=' divides: a = b=c gives "a" and "b=c". A line without one becomes
            // a key with an empty value.
            const auto equals = line.find('=');
            keys.emplace_back(Trimmed(line.substr(0, equals)),
                              equals == std::string::npos ? "" : Trimmed(line.substr(equals + 1)));
        }
    }
    return keys;
}

std::string ManText(std::string_view line) {
    if (!line.starts_with(".")) return Unescaped(line);
    const auto blank = line.find(' ');
    const std::string_view request = line.substr(1, blank == std::string_view::npos ? line.size() : blank - 1);
    if (blank == std::string_view::npos) return "";
    const std::vector<std::string> arguments = RequestArguments(line.substr(blank + 1));
    std::string text;
    if (request == "B" || request == "I") {
        for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
    } else if (request.size() == 2 && request.find_first_not_of("BIR") == std::string_view::npos) {
        // Blanks appear only where a quoted argument holds them: .BR HostLog " (slot 3)" gives
        // "HostLog (slot 3)".
        for (const std::string& argument : arguments) text += argument;
    } else {
        return "";
    }
    return Unescaped(text);
}

std::vector<std::string> ManSection(const std::vector<std::string>& page, std::string_view name) {
    std::vector<std::string> section;
    bool in = false;
    for (const std::string& line : page) {
        if (line.starts_with(".SH ")) {
            std::string title = line.substr(4);
            // Takes the quotes off, so a quoted title matches the bare name the caller passes.
            if (title.size() >= 2 && title.front() == '"') title = title.substr(1, title.size() - 2);
            in = title == name;
        } else if (in) {
            section.push_back(line);
        }
    }
    return section;
}

std::vector<ManItem> ManItems(const std::vector<std::string>& section) {
    std::vector<ManItem> items;
    bool inItem = false;
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (section[i] == ".TP") {
            if (i + 1 >= section.size()) break;
            // Moving i on consumes the tag line, so it is not read again as body: .TP, .B 0,
            // Success. gives tag "0" and body "Success."
            items.push_back({ManText(section[++i]), ""});
            inItem = true;
        } else if (IsParagraphRequest(section[i])) {
            // Lines after another paragraph request belong to no item until the next .TP.
            inItem = false;
        } else if (inItem) {
            const std::string text = ManText(section[i]);
            // Requests that ManText turns into nothing are passed over, so they leave no double
            // blank in the body.
            if (!text.empty()) items.back().body += (items.back().body.empty() ? "" : " ") + text;
        }
    }
    return items;
}

std::string Squeezed(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    // The loop never puts two blanks in a row, so removing one is enough.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace documents
