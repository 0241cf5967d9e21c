// What the host path's watch tells at the session's start: a bare mount point is a directory
// beneath a mount point that the system's table of file systems lists and that is not mounted;
// anything else starts without a word. Real files: a table and a mount list of the test's own.
#include "platform/host/host_path_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

TEST(HostPathWatch, TellsABareMountPointAtTheStart) {
    struct Case {
        const char* what;
        std::string fstab;      // %M is the mount point, %P the host path
        std::string mountinfo;  // %M as above
        std::string line;       // the start line's beginning, empty: none
    };
    const std::vector<Case> cases = {
        {"the host path listed, not mounted", "server:/bbs %P fuse.sshfs noauto 0 0\n", "",
         "host path %P/: a bare mount point at the start: %P (fuse.sshfs in "},
        {"a directory that holds it listed, not mounted",
         "# the board's share\nserver:/bbs %M fuse.sshfs noauto 0 0\n/dev/sda1 / ext4 defaults 0 1\n",
         "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n",
         "host path %P/: a bare mount point at the start: %M (fuse.sshfs in "},
        {"listed and mounted", "server:/bbs %M fuse.sshfs noauto 0 0\n",
         "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n40 22 0:50 / %M rw - fuse.sshfs server:/bbs rw\n",
         ""},
        {"only the root listed", "/dev/sda1 / ext4 defaults 0 1\n", "", ""},
        {"listed in a comment alone", "#server:/bbs %P fuse.sshfs noauto 0 0\n", "", ""},
        {"another mount point's name as a prefix", "server:/bbs %M.old fuse.sshfs noauto 0 0\n",
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_test::ScratchDir dir;
        const std::string point = (dir / "mnt").string();
        const std::string path = point + "/bbs";
        fs::create_directories(path);
        const auto fill = [&](std::string text) {
            for (const auto& [mark, value] : {std::pair{"%M", point}, std::pair{"%P", path}}) {
                for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
                    text.replace(at, 2, value);
                }
            }
            return text;
        };
        bbs_test::WriteFile(dir / "fstab", fill(c.fstab));
        bbs_test::WriteFile(dir / "mountinfo", fill(c.mountinfo));
        HostPathWatch watch;

        watch.Start(path + "/", (dir / "fstab").string(), (dir / "mountinfo").string());

        if (c.line.empty()) {
            EXPECT_FALSE(watch.StartLine()) << *watch.StartLine();
        } else {
            ASSERT_TRUE(watch.StartLine());
            EXPECT_EQ(watch.StartLine()->rfind(fill(c.line), 0), 0u) << *watch.StartLine();
        }
        EXPECT_FALSE(watch.Check()) << "the same directory, unchanged";
    }
}

}  // namespace
}  // namespace host
