// Helpers of the host tests: a temporary directory, files, and running a program.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host_test {

// A fresh directory under /tmp, removed with everything in it when the value goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);

struct ProgramResult {
    int exitCode;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs program with args, stdin from /dev/null, in directory cwd, with the environment of this
// process changed by env (a value of nullopt removes the variable).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd,
                         const std::map<std::string, std::optional<std::string>>& env = {});

}  // namespace host_test
