// A fresh directory under /tmp for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

namespace bbs_test {

class ScratchDir {
public:
    // /tmp/bbs_test_XXXXXX.
    ScratchDir();
    // /tmp/PREFIX-XXXXXX, for a test that finds what a killed run of it left by the prefix.
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The directory itself.
    const std::filesystem::path& path() const { return path_; }
    // The path of name inside the directory.
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    // The same path as text, for tests that build command lines and messages from it.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    // Makes the directory from a mkdtemp pattern.
    void Make(std::string pattern);

    std::filesystem::path path_;
};

}  // namespace bbs_test
