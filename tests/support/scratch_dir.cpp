#include "tests/support/scratch_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace bbs_test {

ScratchDir::ScratchDir() { Make("/tmp/bbs_test_XXXXXX"); }

ScratchDir::ScratchDir(const std::string& prefix) { Make("/tmp/" + prefix + "-XXXXXX"); }

void ScratchDir::Make(std::string pattern) {
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // Read-only files and directories made by a test must not stop the clean-up. A link is
    // left as it is: granting through it would change whatever it points to, which may lie
    // outside the scratch directory (a test's link to a system file, say).
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
        if (entry.is_symlink(ignored)) continue;
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace bbs_test
