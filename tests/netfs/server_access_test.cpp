// On a network file system the server judges access: sshfs without default_permissions passes
// every open and stamp to the file server, whatever the mode bits that the mount shows say to
// the client's user. A node's user who is not root (through setpriv) on a mount that lets
// other users in (allow_other), over a server that serves as root: a listfile of mode 600 and
// a file of mode 644, both the server's root's, are read and stamped as the server allows, not
// refused by the bits the client sees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/netfs/loopback_share.h"
#include "tests/netfs/sshfs_mount.h"
#include "tests/support/host_files.h"
#include "tests/support/run_program.h"
#include "tests/support/vok_result_lines.h"

namespace {

namespace fs = std::filesystem;

class ServerAccess : public netfs_test::LoopbackShare {
protected:
    ServerAccess() : LoopbackShare({}) {}
    void TearDown() override {
        node_.reset();
        LoopbackShare::TearDown();
    }
    std::unique_ptr<netfs_test::SshfsMount> node_;
};

TEST_F(ServerAccess, TheServerNotTheModeBitsDecidesForANodeUser) {
    fs::permissions(scratch_.path(), fs::perms::all);
    fs::permissions(share_, fs::perms::all);
    const std::time_t before = bbs_test::UtcSeconds({2020, 1, 1, 0, 0, 0});
    const std::time_t stamped = bbs_test::UtcSeconds({2026, 12, 22, 10, 0, 0});
    // Both root's: the client's user may neither read the listfile nor write the file by the
    // bits, and the server, serving as root, lets it do both.
    bbs_test::WriteFile(share_ / "LIST.TXT", "OTHERS.TXT\r\n");
    ASSERT_EQ(chmod((share_ / "LIST.TXT").c_str(), 0600), 0);
    bbs_test::WriteFile(share_ / "OTHERS.TXT", "content");
    ASSERT_EQ(chmod((share_ / "OTHERS.TXT").c_str(), 0644), 0);
    node_ = Mount("node", "allow_other");
    ASSERT_TRUE(node_->Mounted()) << node_->Problem();

    // The file by its name, then through the listfile.
    for (const char* name : {"OTHERS.TXT", "@LIST.TXT"}) {
        SCOPED_TRACE(name);
        bbs_test::StampFile(share_ / "OTHERS.TXT", before);
        const auto run = bbs_test::RunProgram(
            {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
             VOK_PROGRAM, name, "0"},
            node_->path(), {"TZ=UTC", "DOS_CLOCK=2026-12-22 10:00:00"});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(bbs_test::VokResults(run.out),
                  (std::vector<bbs_test::VokResult>{{"OK", "OTHERS.TXT"}}))
            << run.out;
        EXPECT_EQ(bbs_test::ModifiedAt(share_ / "OTHERS.TXT"), stamped);
        EXPECT_EQ(bbs_test::ReadWholeFile(share_ / "OTHERS.TXT"), "content");
    }
}

}  // namespace
