// The message file in the host path: shown once, logged, deleted, the ENTER prompt and the
// Enter keystroke, with the real host running the real module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nodrix/tests/nodrix_session.h"

namespace nodrix_test {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// The bytes that follow the file's content on the caller's screen.
const std::string kEnterPrompt = "\x0A\x07[\x01" "ENTER\x07]";

// The log line for a delivered message file, with the host path in front of the name exactly as
// the module received it.
std::string ShownLine(const NodrixSession& s, const std::string& name = "USERREAD.NOW") {
    return s.hostPathText() + name + " shown to John Doe";
}

TEST(DeliverMessageFile, ShowsLogsAndDeletesTheFileThenPromptsAndPressesEnter) {
    NodrixSession s;
    s.configure({"resident = No"});
    bbs_test::WriteFile(s.file("USERREAD.NOW"), "System going down at noon.\r\n");
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // rfind with position 0 tests for a prefix, as the host's summary follows in the same output.
    // A line feed goes out ahead of the file's content.
    EXPECT_EQ(result.out.rfind("\nSystem going down at noon.\r\n" + kEnterPrompt, 0), 0u) << result.out;
    EXPECT_EQ(s.logLines(), Lines{ShownLine(s)});
    EXPECT_FALSE(fs::exists(s.file("USERREAD.NOW")));
    // The summary lists keystrokes by run: run 1 found 0x1C0D, the Enter key, in the keyboard
    // ring.
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "local keyboard"), "1: 0x1C0D");
}

TEST(DeliverMessageFile, WithoutTheFileNothingIsSentLoggedOrPressed) {
    NodrixSession s;
    s.configure({"resident = No", "Log = Yes"});
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The output starts directly with the host's summary, so not even the leading line feed or the
    // prompt was sent.
    EXPECT_EQ(result.out.rfind("--- bbshost summary ---\n", 0), 0u) << result.out;
    EXPECT_EQ(s.logLines(), Lines{});
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "local keyboard"), "none");
}

TEST(DeliverMessageFile, EmptyFileIsDeliveredLikeAnyOther) {
    NodrixSession s;
    s.configure({"resident = No"});
    bbs_test::WriteFile(s.file("USERREAD.NOW"));
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // With no content between them, the leading line feed and the prompt follow each other
    // directly.
    EXPECT_EQ(result.out.rfind("\n" + kEnterPrompt, 0), 0u) << result.out;
    EXPECT_EQ(s.logLines(), Lines{ShownLine(s)});
    EXPECT_FALSE(fs::exists(s.file("USERREAD.NOW")));
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "local keyboard"), "1: 0x1C0D");
}

// The configured name replaces the default instead of adding to it: USERREAD.NOW is also present,
// yet is neither shown nor deleted.
TEST(DeliverMessageFile, ConfiguredNameIsTheFileLookedFor) {
    NodrixSession s;
    s.configure({"resident = No", "ShowFName = BULLETIN.TXT"});
    bbs_test::WriteFile(s.file("USERREAD.NOW"), "old\n");
    bbs_test::WriteFile(s.file("BULLETIN.TXT"), "new\n");
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(s.logLines(), Lines{ShownLine(s, "BULLETIN.TXT")});
    EXPECT_FALSE(fs::exists(s.file("BULLETIN.TXT")));
    EXPECT_TRUE(fs::exists(s.file("USERREAD.NOW")));
}

// The file is shown before it is deleted, and a failed delete neither holds back the delivery nor
// logs anything. With no configuration the module stays resident, so its start line appears once
// ahead of the three deliveries.
TEST(DeliverMessageFile, ReadOnlyFileIsShownAgainAtEveryRun) {
    NodrixSession s;
    bbs_test::WriteFile(s.file("USERREAD.NOW"), "read me\n");
    bbs_test::MakeReadOnly(s.file("USERREAD.NOW"));
    const auto result = s.run({"NODRIX.NOW"}, 3);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(s.logLines(), (Lines{"NODRIX 1.00.s resident.", ShownLine(s), ShownLine(s), ShownLine(s)}));
    EXPECT_TRUE(fs::exists(s.file("USERREAD.NOW")));
    // Each of the three runs gets its own keystroke, so staying loaded does not limit Enter to the
    // first delivery.
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "local keyboard"), "1: 0x1C0D; 2: 0x1C0D; 3: 0x1C0D");
}

TEST(DeliverMessageFile, PressEnterNoLeavesOutOnlyTheKeystroke) {
    NodrixSession s;
    s.configure({"resident = No", "PressEnter = no"});
    bbs_test::WriteFile(s.file("USERREAD.NOW"), "hello\n");
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The prompt still goes to the caller, as PressEnter governs only the key put into the local
    // keyboard ring.
    EXPECT_EQ(result.out.rfind("\nhello\n" + kEnterPrompt, 0), 0u) << result.out;
    EXPECT_EQ(s.logLines(), Lines{ShownLine(s)});
    EXPECT_FALSE(fs::exists(s.file("USERREAD.NOW")));
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "local keyboard"), "none");
}

TEST(DeliverMessageFile, LinkThatLeadsOutOfTheHostPathIsNotThere) {
    // A link planted as the message file, to a file outside the host path: the DOS layer
    // follows no link out of the directory that holds the name, so find does not see it, and
    // nothing is shown, logged, deleted or typed.
    NodrixSession s;
    s.configure({"resident = No"});
    fs::create_symlink("/proc/self/mem", s.file("USERREAD.NOW"));
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.find(kEnterPrompt), std::string::npos) << result.out;
    EXPECT_EQ(s.logLines(), Lines{});
    // symlink_status looks at the link itself. Plain fs::exists on the path would follow it and
    // answer for the target, which says nothing about whether the link was deleted.
    EXPECT_TRUE(fs::exists(fs::symlink_status(s.file("USERREAD.NOW"))));
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "local keyboard"), "none");
}

// Both files are due in the same call. The message is handled first, because a logoff that came
// before it would leave the caller without the text.
TEST(DeliverMessageFile, CallerLoggedOffBySemaphoreHasSeenTheMessageFirst) {
    NodrixSession s;
    s.configure({"resident = No"});
    bbs_test::WriteFile(s.file("USERREAD.NOW"), "bye\n");
    s.semaphore("NODRIX.NOW", 0);
    const auto result = s.run({"NODRIX.NOW"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The order of the two lines is the point here: delivery, then logoff.
    EXPECT_EQ(s.logLines(), (Lines{ShownLine(s), LogoffLine(s, "NODRIX.NOW")}));
    EXPECT_EQ(result.out.rfind("\nbye\n" + kEnterPrompt, 0), 0u) << result.out;
    EXPECT_EQ(bbs_test::SummaryValue(result.out, "logged off"), "yes");
}

}  // namespace
}  // namespace nodrix_test
