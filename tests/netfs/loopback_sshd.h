// An ssh server of the test's own on 127.0.0.1: its own host key, client key, authorised keys
// and configuration in a directory of the test, on a free port, no system service involved.
// It serves SFTP to the client key alone, so sshfs can mount a directory of this machine as if
// from another one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace netfs_test {

class LoopbackSshd {
public:
    // Makes the keys and configuration in directory and starts the server. Started() tells
    // whether it came up; Problem() says why not.
    explicit LoopbackSshd(const std::filesystem::path& directory);
    ~LoopbackSshd();
    LoopbackSshd(const LoopbackSshd&) = delete;
    LoopbackSshd& operator=(const LoopbackSshd&) = delete;

    bool Started() const { return started_; }
    const std::string& Problem() const { return problem_; }
    int Port() const { return port_; }
    const std::filesystem::path& ClientKey() const { return clientKey_; }
    // What the server logged.
    std::string Log() const;

private:
    bool MakeKeys();
    bool Start();

    std::filesystem::path directory_;
    std::filesystem::path clientKey_;
    std::unique_ptr<bbs_test::ChildProcess> server_;
    int port_ = 0;
    bool started_ = false;
    std::string problem_;
};

// The ssh server program, or empty when it is not installed.
std::filesystem::path SshdProgram();

// Makes the ed25519 keys "host_key" and "client_key" (comment as their comment) in directory,
// and "authorized_keys" holding the client key. Returns what went wrong, or empty.
std::string MakeSshKeys(const std::filesystem::path& directory, const std::string& comment);

// Writes directory/sshd_config: a server on address and port with the keys MakeSshKeys made,
// key logins only, SFTP served in-process. more are further lines of configuration.
void WriteSshdConfig(const std::filesystem::path& directory, const std::string& address, int port,
                     const std::vector<std::string>& more = {});

}  // namespace netfs_test
