/*
 * Runs a private sshd for a test: makes the keys, writes the configuration, starts the program as
 * a child process and waits until its port takes connections. The constructor drives all of this
 * and throws no error for a server that fails to come up; it leaves started_ false and the reason
 * in problem_. Everything is kept in the directory passed in, which therefore has to exist first
 * and outlive the server.
 */
#include "tests/netfs/loopback_sshd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/host_files.h"

namespace netfs_test {

namespace {

using std::chrono::milliseconds;

// A port on 127.0.0.1 that nothing listens on right now (the kernel picks it).
int FreePort() {
    // Returns 0 when no socket can be had or bound, which Start takes as failure. The socket is
    // closed before returning, because sshd must bind the same port itself.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    // sin_port is still zero here, which asks the kernel to choose; getsockname then reads back
    // the choice.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// Only a TCP connection is tried, with no ssh exchange, so true means that something listens on
// the port, not that a login works.
bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

std::filesystem::path SshdProgram() {
    const std::filesystem::path program = "/usr/sbin/sshd";
    return access(program.c_str(), X_OK) == 0 ? program : std::filesystem::path();
}

LoopbackSshd::LoopbackSshd(const std::filesystem::path& directory)
    : directory_(directory), clientKey_(directory / "client_key") {
    if (!MakeKeys()) return;
    // The server's privilege separation directory; the package leaves making it to its service.
    mkdir("/run/sshd", 0755);
    // mkdir's mode is narrowed by the umask and has no effect on a directory that already exists,
    // so the mode is set again.
    chmod("/run/sshd", 0755);
    // The port is free when picked, but another program may take it before the server binds
    // it: a few tries.
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) started_ = Start();
}

// server_ is null when the keys could not be made or no port was found.
LoopbackSshd::~LoopbackSshd() {
    if (server_) server_->Stop();
}

std::string MakeSshKeys(const std::filesystem::path& directory, const std::string& comment) {
    for (const char* name : {"host_key", "client_key"}) {
        const auto made =
            bbs_test::RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C",
                                  comment, "-f", (directory / name).string()},
                                 directory);
        if (made.exitCode != 0) return "ssh-keygen failed: " + made.out + made.err;
    }
    // The client's public key becomes the whole list of authorised keys. Unlike a failing
    // ssh-keygen, a failing copy throws instead of returning a message.
    std::filesystem::copy_file(directory / "client_key.pub", directory / "authorized_keys",
                               std::filesystem::copy_options::overwrite_existing);
    return "";
}

void WriteSshdConfig(const std::filesystem::path& directory, const std::string& address, int port,
                     const std::vector<std::string>& more) {
    std::ofstream out(directory / "sshd_config");
    out << "ListenAddress " << address << "\n"
        << "Port " << port << "\n"
        << "HostKey " << (directory / "host_key").string() << "\n"
        << "AuthorizedKeysFile " << (directory / "authorized_keys").string() << "\n"
        << "PidFile none\n"
        // The keys live in a scratch directory under /tmp: no owner checks on its modes.
        << "StrictModes no\n"
        << "UsePAM no\n"
        << "PermitRootLogin prohibit-password\n"
        << "PasswordAuthentication no\n"
        << "KbdInteractiveAuthentication no\n";
    // For most keywords sshd keeps the first value it reads, so a line here can add a setting but
    // not override one written above. The file is complete once out is destroyed on return, before
    // Start launches the server.
    for (const auto& line : more) out << line << "\n";
    out << "Subsystem sftp internal-sftp\n";
}

bool LoopbackSshd::MakeKeys() {
    problem_ = MakeSshKeys(directory_, "netfs-test");
    return problem_.empty();
}

bool LoopbackSshd::Start() {
    // Each attempt picks a new port and rewrites the configuration to match. problem_ is not
    // cleared by a later success, so it means something only while Started() is false.
    port_ = FreePort();
    if (port_ == 0) {
        problem_ = "no free port on 127.0.0.1";
        return false;
    }
    WriteSshdConfig(directory_, "127.0.0.1", port_);
    const auto config = directory_ / "sshd_config";
    const auto log = directory_ / "sshd.log";
    // With -D sshd stays in the foreground, so the child is the server itself and Running() tells
    // its state. -E sends its log to the file that the error messages and Log() read.
    server_ = std::make_unique<bbs_test::ChildProcess>(
        std::vector<std::string>{SshdProgram().string(), "-D", "-f", config.string(), "-E",
                                 log.string()},
        directory_, std::vector<std::string>{}, directory_ / "sshd.out");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Asked before connecting: if another program took the port, sshd ends, and Accepts would
        // reach that other program.
        if (!server_->Running()) {
            problem_ = "sshd ended at once: " + server_->Output() + bbs_test::ReadWholeFile(log);
            return false;
        }
        if (Accepts(port_)) return true;
        std::this_thread::sleep_for(milliseconds(20));
    }
    // The constructor may try again after this, so three attempts that all time out take about 30
    // s.
    server_->Stop();
    problem_ = "sshd did not listen within 10 s: " + bbs_test::ReadWholeFile(log);
    return false;
}

std::string LoopbackSshd::Log() const { return bbs_test::ReadWholeFile(directory_ / "sshd.log"); }

}  // namespace netfs_test
