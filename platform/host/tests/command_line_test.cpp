#include "platform/host/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, TakesEveryOptionAndTheModuleArgumentsAfterDashDash) {
    auto parsed = host::ParseCommandLine({"--module", "m/nodrix.so", "--path=/bbs", "--name", "NX",
                                          "--caller", "Joe Bloggs", "--menu", "FILES", "--config",
                                          "b.ini", "--log", "l.log", "--runs", "3", "--every=60",
                                          "--keys", "ab", "--", "X.NOW", "--runs"});
    ASSERT_TRUE(std::holds_alternative<host::SessionSettings>(parsed));
    const auto& s = std::get<host::SessionSettings>(parsed);
    EXPECT_EQ(s.module, "m/nodrix.so");
    EXPECT_EQ(s.hostPath, "/bbs");
    EXPECT_EQ(s.name, "NX");
    EXPECT_EQ(s.caller, "Joe Bloggs");
    EXPECT_EQ(s.menu, "FILES");
    EXPECT_EQ(s.config, "b.ini");
    EXPECT_EQ(s.log, "l.log");
    EXPECT_EQ(s.runs, 3);
    EXPECT_EQ(s.every.count(), 60);
    EXPECT_EQ(s.keys, "ab");
    EXPECT_EQ(s.args, (std::vector<std::string>{"X.NOW", "--runs"}));
}

TEST(CommandLine, DefaultsWhenOnlyModuleAndPathAreGiven) {
    auto parsed = host::ParseCommandLine({"--module", "nodrix.so", "--path", "/bbs"});
    ASSERT_TRUE(std::holds_alternative<host::SessionSettings>(parsed));
    const auto& s = std::get<host::SessionSettings>(parsed);
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(s.caller, "Sysop");
    EXPECT_EQ(s.menu, "MAIN");
    EXPECT_FALSE(s.config.has_value());
    EXPECT_EQ(s.log, "bbshost.log");
    EXPECT_EQ(s.runs, 1);
    EXPECT_EQ(s.every.count(), 0);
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
        {"--module=", "--path", "/bbs"},
    };
    for (const auto& args : cases) {
        auto parsed = host::ParseCommandLine(args);
        ASSERT_TRUE(std::holds_alternative<host::CommandLineError>(parsed)) << testing::PrintToString(args);
        EXPECT_FALSE(std::get<host::CommandLineError>(parsed).message.empty());
    }
}

}  // namespace
