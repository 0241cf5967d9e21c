/*
 * Checks what host::ParseCommandLine takes, fills in by default and refuses, and holds the texts
 * of host::Usage and host::Help against the option table that host::OptionSpellings returns. The
 * parser gets the arguments without the program's name and is called in this process; the last
 * test starts bbshost itself to see which stream and exit code a text goes with. Each parse is
 * tested for success or failure before its Value() or Error() is read. The expected usage and help
 * are rebuilt from the table, so a new option needs no change in those tests unless it states a
 * default, which has to be added to defaultOf.
 */
#include "platform/host/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/text_lines.h"

namespace {

TEST(CommandLine, TakesEveryOptionAndTheModuleArgumentsAfterDashDash) {
    // Both ways of giving a value are mixed: --path=/bbs and --every=60 carry it after an equals
    // sign, the others take the next argument. The last --runs has no value on purpose: after the
    // double dash it is plain text for the module, and read as an option it would fail the parse.
    auto parsed = host::ParseCommandLine({"--module", "m/nodrix.so", "--path=/bbs", "--name", "NX",
                                          "--caller", "Joe Bloggs", "--menu", "FILES", "--config",
                                          "b.ini", "--log", "l.log", "--runs", "3", "--every=60",
                                          "--grace", "2.5", "--keys", "ab", "--", "X.NOW", "--runs"});
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed.Value().request, host::CommandLineRequest::session);
    const auto& s = parsed.Value().settings;
    EXPECT_EQ(s.module, "m/nodrix.so");
    EXPECT_EQ(s.hostPath, "/bbs");
    EXPECT_EQ(s.name, "NX");
    EXPECT_EQ(s.caller, "Joe Bloggs");
    EXPECT_EQ(s.menu, "FILES");
    EXPECT_EQ(s.config, "b.ini");
    EXPECT_EQ(s.log, "l.log");
    EXPECT_EQ(s.runs, 3);
    EXPECT_EQ(s.every.count(), 60);
    // The grace is kept in milliseconds, unlike every, which stays in seconds: 2.5 becomes 2 *
    // 1000 + 500 = 2500.
    EXPECT_EQ(s.grace.count(), 2500);
    EXPECT_EQ(s.keys, "ab");
    EXPECT_EQ(s.args, (std::vector<std::string>{"X.NOW", "--runs"}));
}

TEST(CommandLine, DefaultsWhenOnlyModuleAndPathAreGiven) {
    auto parsed = host::ParseCommandLine({"--module", "nodrix.so", "--path", "/bbs"});
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed.Value().request, host::CommandLineRequest::session);
    const auto& s = parsed.Value().settings;
    // The parse leaves the name empty instead of deriving it from the module; DefaultModuleName,
    // checked at the end, is a step of its own.
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(s.caller, "Sysop");
    EXPECT_EQ(s.menu, "MAIN");
    // No configuration file is a missing value, which stays distinct from a file name that is
    // empty.
    EXPECT_FALSE(s.config.has_value());
    EXPECT_EQ(s.log, "bbshost.log");
    EXPECT_EQ(s.runs, 1);
    EXPECT_EQ(s.every.count(), 0);
    EXPECT_EQ(s.grace.count(), 10000);
    EXPECT_TRUE(s.args.empty());
    // The directory and the .so ending go, the rest is put in capitals, and an underscore stays as
    // it is.
    EXPECT_EQ(host::DefaultModuleName("build/x/nodrix.so"), "NODRIX");
    EXPECT_EQ(host::DefaultModuleName("Probe_Module.so"), "PROBE_MODULE");
}

TEST(CommandLine, RefusesWhatItCannotUse) {
    // The rows after the first three, up to the last, begin with a usable module and path, so what
    // follows these is the cause of the refusal. A grace needs digits on both sides of its point,
    // which rules out "1." and ".5", and 0.0001 has one decimal too many. The last row gives
    // --module an empty value.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--path", "/bbs"},
        {"--module", "m.so"},
        {"--module", "m.so", "--path", "/bbs", "--bogus", "1"},
        {"--module", "m.so", "--path", "/bbs", "stray"},
        {"--module", "m.so", "--path", "/bbs", "--runs", "0"},
        {"--module", "m.so", "--path", "/bbs", "--runs", "two"},
        {"--module", "m.so", "--path", "/bbs", "--every", "-1"},
        {"--module", "m.so", "--path", "/bbs", "--every", "5s"},
        {"--module", "m.so", "--path", "/bbs", "--log"},
        {"--module", "m.so", "--path", "/bbs", "--grace", "-1"},
        {"--module", "m.so", "--path", "/bbs", "--grace", "1."},
        {"--module", "m.so", "--path", "/bbs", "--grace", ".5"},
        {"--module", "m.so", "--path", "/bbs", "--grace", "0.0001"},
        {"--module", "m.so", "--path", "/bbs", "--grace", "1.-5"},
        {"--module", "m.so", "--path", "/bbs", "--grace", "10s"},
        {"--module=", "--path", "/bbs"},
    };
    for (const auto& args : cases) {
        auto parsed = host::ParseCommandLine(args);
        // Stops at the first row that is accepted, since the next line reads Error(), and prints
        // the row's arguments to tell which it was.
        ASSERT_FALSE(parsed) << testing::PrintToString(args);
        EXPECT_FALSE(parsed.Error().message.empty());
    }
}

TEST(CommandLine, HelpAndVersionAreRequestsThatTakeNoValue) {
    const auto help = host::ParseCommandLine({"--help"});
    ASSERT_TRUE(help);
    EXPECT_EQ(help.Value().request, host::CommandLineRequest::help);
    // The arguments are taken from left to right and a request ends the parse: --version wins
    // although --path is missing and an unknown option follows it.
    const auto version = host::ParseCommandLine({"--module", "m.so", "--version", "--bogus"});
    ASSERT_TRUE(version);
    EXPECT_EQ(version.Value().request, host::CommandLineRequest::version);
    // Taken whole, like every other option, and before "--" only.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help=yes"}, {"--hel"}, {"--bogus", "--help"}}) {
        // The first two show that a request refuses a value and that names cannot be shortened. In
        // the third the unknown option stands before --help, so the error is met first.
        EXPECT_FALSE(host::ParseCommandLine(args)) << testing::PrintToString(args);
    }
    // The module and the path are needed here, because behind the double dash --help is no request
    // and the line has to make a complete session.
    auto parsed = host::ParseCommandLine({"--module", "m.so", "--path", "/bbs", "--", "--help"});
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed.Value().request, host::CommandLineRequest::session);
    EXPECT_EQ(parsed.Value().settings.args, std::vector<std::string>{"--help"});
}

// A number out of its range says what the range is.
TEST(CommandLine, OutOfRangeNumbersSayTheRange) {
    // The field says holds the part of the message that names the range and the refused value; the
    // words around it are left free. 3600.001 is a single millisecond above the limit, so a value
    // cut to whole seconds before the comparison would wrongly pass.
    struct Case {
        const char* option;
        const char* value;
        const char* says;
    } cases[] = {
        {"--runs", "5000000", "from 1 to 1000000, not '5000000'"},
        {"--runs", "0", "from 1 to 1000000, not '0'"},
        {"--every", "31622401", "from 0 to 31622400, not '31622401'"},
        {"--grace", "3600.001", "from 0 to 3600 (at most three decimals), not '3600.001'"},
    };
    for (const Case& c : cases) {
        auto parsed = host::ParseCommandLine({"--module", "m.so", "--path", "/bbs", c.option, c.value});
        ASSERT_FALSE(parsed) << c.option << c.value;
        EXPECT_NE(parsed.Error().message.find(c.says), std::string::npos)
            << parsed.Error().message;
    }
}

// The usage and the help are made from the option table: they are checked against the table
// as OptionSpellings gives it, so that an option added without its help line, or a help line
// changed without the table, fails here.

// "--name VALUE", or "--name" for an option without a value.
std::string Spelled(const host::OptionSpelling& option) {
    // The table holds bare names, so the dashes are added here: caller with the value name NAME
    // gives "--caller NAME".
    std::string text = "--" + std::string(option.name);
    if (!option.valueName.empty()) text += " " + std::string(option.valueName);
    return text;
}

TEST(CommandLine, UsageGivesTheTableInItsOrderWithinSeventyEightColumns) {
    std::string session = "usage: bbshost";
    // Seven blanks, the length of "usage: ", put the second bbshost under the first.
    std::string requests = "       bbshost";
    for (const host::OptionSpelling& option : host::OptionSpellings()) {
        // An option without a value name is a request and goes to the last line; the others make
        // up the session's form, in brackets unless they are required.
        if (option.valueName.empty()) {
            // The text still ends in "bbshost" before the first request, which therefore gets a
            // blank; the later ones get a bar, as in "bbshost --help | --version".
            requests += (requests.ends_with("bbshost") ? " " : " | ") + Spelled(option);
        } else {
            session += " " + (option.required ? Spelled(option) : "[" + Spelled(option) + "]");
        }
    }
    session += " [-- ARG...]";
    const std::vector<std::string> lines = bbs_test::Lines(host::Usage());
    // At least one line for the session and one for the requests, as lines[0] and lines.back() are
    // read as different lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), requests);
    // The session's form, wrapped between its items; each further line indented under the first
    // word after "usage:".
    std::string joined = lines[0];
    // Stops before the last line, which holds the requests: of four lines, 1 and 2 are visited.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // Fifteen is the length of "usage: bbshost ", 7 + 7 + 1.
        ASSERT_TRUE(lines[i].starts_with(std::string(15, ' ')));
        const std::string item = lines[i].substr(15);
        // The joined text cannot show a break between --name and its value, because joining puts
        // the blank back. Such a line would begin with the bare value name, and that is caught
        // here.
        EXPECT_TRUE(item.starts_with("[") || item.starts_with("--")) << "a break inside an item";
        joined += " " + item;
    }
    // With the breaks undone the comparison does not depend on where the lines are wrapped.
    EXPECT_EQ(joined, session);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 78u) << line;
}

// --help: the usage, a blank line, then one line per option of the table in its order (the
// option, its value's name and its text, the texts in one column), and the module arguments
// last. The default a text states in parentheses is the parse's default, and a range it states
// ("1 to 1000000") is the range the parse takes.
TEST(CommandLine, HelpGivesEachOptionOfTheTableWithItsValueAndItsText) {
    const std::vector<host::OptionSpelling> table = host::OptionSpellings();
    const std::string help = host::Help();
    ASSERT_TRUE(help.starts_with(host::Usage() + "\n")) << help;
    // The usage ends its own last line, so the one character skipped after it is the blank line's
    // newline.
    const std::vector<std::string> lines = bbs_test::Lines(help.substr(host::Usage().size() + 1));
    ASSERT_EQ(lines.size(), table.size() + 1) << help;

    const host::SessionSettings defaults;
    // Writes milliseconds as seconds without trailing zeros: 10000 gives "10" and 2500 gives
    // "2.5". Adding 1000 to the remainder keeps its leading zeros: 50 becomes 1050, then "050",
    // then "05".
    const auto seconds = [](std::chrono::milliseconds ms) {
        std::string text = std::to_string(ms.count() / 1000);
        if (ms.count() % 1000 != 0) {
            std::string fraction = std::to_string(1000 + ms.count() % 1000).substr(1);
            text += "." + fraction.substr(0, fraction.find_last_not_of('0') + 1);
        }
        return text;
    };
    // The defaults the help states, as the parse leaves them, written as the help writes them.
    const std::map<std::string, std::string> defaultOf = {
        {"caller", defaults.caller},
        {"menu", defaults.menu},
        {"log", defaults.log},
        {"runs", std::to_string(defaults.runs)},
        {"every", std::to_string(defaults.every.count())},
        {"grace", seconds(defaults.grace)},
    };
    // Puts a usable module and path in front, so the answer depends on the added arguments alone.
    const auto parses = [](const std::vector<std::string>& more) {
        std::vector<std::string> args = {"--module", "m.so", "--path", "/bbs"};
        args.insert(args.end(), more.begin(), more.end());
        return static_cast<bool>(host::ParseCommandLine(args));
    };
    // The search starts at 2 to pass the indentation, finds the gap of two or more blanks after
    // the first option and takes the first character behind it as the column for all the texts.
    const std::size_t column = lines[0].find_first_not_of(' ', lines[0].find("  ", 2));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const host::OptionSpelling& option = table[i];
        const std::string name(option.name);
        SCOPED_TRACE(lines[i]);
        ASSERT_FALSE(option.meaning.empty()) << "--" << name << " has no help text in the table";
        const std::string left = "  " + Spelled(option);
        ASSERT_TRUE(lines[i].starts_with(left + "  ")) << "not --" << name << ", the table's next option";
        EXPECT_EQ(lines[i].find_first_not_of(' ', left.size()), column) << "out of the column of the texts";
        // A line shorter than the column would make substr throw; min turns that into an empty
        // text and an ordinary failure.
        EXPECT_EQ(lines[i].substr(std::min(column, lines[i].size())), option.meaning);

        const std::string meaning(option.meaning);
        if (defaultOf.contains(name)) {
            EXPECT_TRUE(meaning.ends_with("(" + defaultOf.at(name) + ")")) << "the default is " << defaultOf.at(name);
        }
        std::smatch range;
        if (std::regex_search(meaning, range, std::regex(R"((\d+) to (\d+))"))) {
            const long least = std::stol(range[1]);
            const long most = std::stol(range[2]);
            const auto with = [&](long value) { return parses({"--" + name, std::to_string(value)}); };
            EXPECT_TRUE(with(least) && with(most)) << least << " to " << most;
            // One step beyond each end must fail: for "1 to 1000000" these are 0 and 1000001. A
            // range that starts at 0 is tried with -1.
            EXPECT_FALSE(with(least - 1) || with(most + 1)) << least << " to " << most;
        }
    }
    std::smatch most;
    // The whole line has to match, and the number it states is captured so that the parse can be
    // held to it below.
    ASSERT_TRUE(std::regex_match(lines.back(), most, std::regex(R"(  -- ARG\.\.\. +the module's arguments, argv\[1\] onwards \(at most (\d+)\))")))
        << lines.back();
    EXPECT_EQ(lines.back().find_first_not_of(' ', std::string("  -- ARG...").size()), column);
    std::vector<std::string> args = {"--"};
    // The double dash is already in the list, so resizing by the stated number adds exactly that
    // many arguments. One more is then refused.
    args.resize(args.size() + std::stoul(most[1]), "X");
    EXPECT_TRUE(parses(args));
    args.push_back("X");
    EXPECT_FALSE(parses(args));
}

// The usage after a bad command line, byte for byte: the text a script that runs bbshost
// reads on its standard error.
constexpr const char* kUsage =
    "usage: bbshost --module FILE --path DIR [--name NAME] [--caller NAME]\n"
    "               [--menu NAME] [--config FILE] [--log FILE] [--runs N]\n"
    "               [--every SECONDS] [--grace SECONDS] [--keys TEXT] [-- ARG...]\n"
    "       bbshost --help | --version\n";

// bbshost --help and --version print on stdout and end with 0; the usage after a bad command
// line goes to stderr with 2.
TEST(CommandLine, BbshostPrintsHelpAndVersionOnStdout) {
    bbs_test::ScratchDir dir;
    const auto help = bbs_test::RunProgram({BBSHOST_PATH, "--help"}, dir.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, host::Help());
    EXPECT_EQ(help.err, "");
    const auto version = bbs_test::RunProgram({BBSHOST_PATH, "--version"}, dir.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("bbshost ") + BBS_PROJECT_VERSION + "\n");
    // Module and path are missing too, yet the message is about --runs: a value is checked when it
    // is read, before the parse asks what is absent.
    const auto bad = bbs_test::RunProgram({BBSHOST_PATH, "--runs", "5000000"}, dir.path());
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, std::string("bbshost: --runs needs a whole number from 1 to 1000000, not "
                                   "'5000000'\n") +
                           kUsage);
}

}  // namespace
