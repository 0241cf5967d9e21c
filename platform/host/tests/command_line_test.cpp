#include "platform/host/command_line.h"

#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(CommandLine, TakesEveryOptionAndTheModuleArgumentsAfterDashDash) {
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
    EXPECT_EQ(s.grace.count(), 2500);
    EXPECT_EQ(s.keys, "ab");
    EXPECT_EQ(s.args, (std::vector<std::string>{"X.NOW", "--runs"}));
}

TEST(CommandLine, DefaultsWhenOnlyModuleAndPathAreGiven) {
    auto parsed = host::ParseCommandLine({"--module", "nodrix.so", "--path", "/bbs"});
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed.Value().request, host::CommandLineRequest::session);
    const auto& s = parsed.Value().settings;
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(s.caller, "Sysop");
    EXPECT_EQ(s.menu, "MAIN");
    EXPECT_FALSE(s.config.has_value());
    EXPECT_EQ(s.log, "bbshost.log");
    EXPECT_EQ(s.runs, 1);
    EXPECT_EQ(s.every.count(), 0);
    EXPECT_EQ(s.grace.count(), 10000);
    EXPECT_TRUE(s.args.empty());
    EXPECT_EQ(host::DefaultModuleName("build/x/nodrix.so"), "NODRIX");
    EXPECT_EQ(host::DefaultModuleName("Probe_Module.so"), "PROBE_MODULE");
}

TEST(CommandLine, RefusesWhatItCannotUse) {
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
        ASSERT_FALSE(parsed) << testing::PrintToString(args);
        EXPECT_FALSE(parsed.Error().message.empty());
    }
}

TEST(CommandLine, HelpAndVersionAreRequestsThatTakeNoValue) {
    const auto help = host::ParseCommandLine({"--help"});
    ASSERT_TRUE(help);
    EXPECT_EQ(help.Value().request, host::CommandLineRequest::help);
    const auto version = host::ParseCommandLine({"--module", "m.so", "--version", "--bogus"});
    ASSERT_TRUE(version);
    EXPECT_EQ(version.Value().request, host::CommandLineRequest::version);
    // Taken whole, like every other option, and before "--" only.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help=yes"}, {"--hel"}, {"--bogus", "--help"}}) {
        EXPECT_FALSE(host::ParseCommandLine(args)) << testing::PrintToString(args);
    }
    auto parsed = host::ParseCommandLine({"--module", "m.so", "--path", "/bbs", "--", "--help"});
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed.Value().request, host::CommandLineRequest::session);
    EXPECT_EQ(parsed.Value().settings.args, std::vector<std::string>{"--help"});
}

// A number out of its range says what the range is.
TEST(CommandLine, OutOfRangeNumbersSayTheRange) {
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

// The usage as bbshost prints it, after a bad command line and at the head of --help.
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
    EXPECT_EQ(help.out, std::string(kUsage) +
                            "\n"
                            "  --module FILE     the plug-in module (a shared object)\n"
                            "  --path DIR        the host path\n"
                            "  --name NAME       the module's argv[0] and configuration section\n"
                            "  --caller NAME     the caller's name (Sysop)\n"
                            "  --menu NAME       the menu name (MAIN)\n"
                            "  --config FILE     the configuration file\n"
                            "  --log FILE        the host log, appended to (bbshost.log)\n"
                            "  --runs N          the number of events, 1 to 1000000 (1)\n"
                            "  --every SECONDS   the seconds between events, 0 to 31622400 (0)\n"
                            "  --grace SECONDS   the time an event may finish after a signal (10)\n"
                            "  --keys TEXT       keystrokes typed at the local keyboard first\n"
                            "  --help            print this help and end\n"
                            "  --version         print the version and end\n"
                            "  -- ARG...         the module's arguments, argv[1] onwards (at most 100)\n");
    EXPECT_EQ(help.err, "");
    const auto version = bbs_test::RunProgram({BBSHOST_PATH, "--version"}, dir.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("bbshost ") + BBS_PROJECT_VERSION + "\n");
    const auto bad = bbs_test::RunProgram({BBSHOST_PATH, "--runs", "5000000"}, dir.path());
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, std::string("bbshost: --runs needs a whole number from 1 to 1000000, not "
                                   "'5000000'\n") +
                           kUsage);
}

}  // namespace
