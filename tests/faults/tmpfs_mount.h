// A small tmpfs mounted for one test (a full disk, a read-only file system) and unmounted at
// its end. Mounting needs root; where it is not permitted, Mounted() is false and the test
// skips.
#pragma once

#include <filesystem>
#include <string>

namespace faults {

class TmpfsMount {
public:
    // options as mount(8) takes them for tmpfs, e.g. "size=64k,nr_inodes=16".
    explicit TmpfsMount(const std::string& options);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Problem() const { return problem_; }
    const std::filesystem::path& path() const { return path_; }
    // Makes the mounted file system read-only (remount); false when refused.
    bool RemountReadOnly();

private:
    std::filesystem::path path_;
    std::string options_;
    bool mounted_ = false;
    std::string problem_;
};

}  // namespace faults
