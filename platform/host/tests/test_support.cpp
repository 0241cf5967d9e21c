/*
 * Gives tests scratch storage and runs other programs to completion with their output captured.
 * RunProgram builds on the rest: it makes its own TempDir, sends the child's stdout and stderr to
 * two files in it, waits for the end, and loads both with ReadFile before the directory is
 * removed. With files instead of pipes, a child that writes a lot never blocks waiting for a
 * reader.
 */
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace host_test {

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/hosttestXXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// A file that cannot be opened gives the same empty string as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    // A final newline adds no empty line, but blank lines inside count: "a\n\nb\n" gives "a", ""
    // and "b". A carriage return stays in its line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd,
                         const std::map<std::string, std::optional<std::string>>& env) {
    TempDir capture;
    const std::string outFile = capture.File("out");
    const std::string errFile = capture.File("err");

    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Split at the first '=', because a value may contain more of them.
        const auto equals = text.find('=');
        if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : env) {
        if (value) environment[name] = *value; else environment.erase(name);
    }
    std::vector<std::string> envTexts;
    for (const auto& [name, value] : environment) envTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers are taken only once envTexts is complete: a push_back that reallocates would
    // move the strings and leave earlier pointers dangling. argTexts below follows the same order.
    for (std::string& text : envTexts) envp.push_back(text.data());
    envp.push_back(nullptr);

    std::vector<std::string> argTexts{program};
    argTexts.insert(argTexts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argTexts) argv.push_back(text.data());
    argv.push_back(nullptr);

    // The child carries these out in the order added, before it executes program, so a relative
    // program path is resolved in cwd.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return ProgramResult{-1, "", "spawn failed"};
    int status = 0;
    waitpid(pid, &status, 0);
    return ProgramResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outFile),
                         ReadFile(errFile)};
}

}  // namespace host_test
