/*
 * Builds a scratch host path, an optional configuration file and the host settings, then starts a
 * host session inside the test process. A failed start does not throw: it is kept as a flag with
 * its text, so a test must check started() before it uses the session.
 */
#include "nodrix/tests/in_process_session.h"

#include <stdlib.h>

#include <filesystem>

#include "tests/support/host_files.h"

namespace nodrix_test {

namespace fs = std::filesystem;

InProcessSession::InProcessSession(int runs, bool readOnlyMessage,
                                   const std::vector<std::string>& config,
                                   const std::vector<std::string>& arguments) {
    // Set before the session starts, and for the whole process, so it stays in force for later
    // sessions too.
    setenv("DOS_CLOCK", "2026-12-22 10:00:00", 1);
    const fs::path hostPath = scratch_ / "bbs";
    fs::create_directory(hostPath);
    if (readOnlyMessage) {
        bbs_test::WriteFile(hostPath / "USERREAD.NOW", "note\n");
        bbs_test::MakeReadOnly(hostPath / "USERREAD.NOW");
    }
    host::SessionSettings settings;
    if (!config.empty()) {
        std::string text = "[NODRIX]\n";
        for (const auto& line : config) text += line + "\n";
        bbs_test::WriteFile(scratch_ / "bbs.ini", text);
        settings.config = (scratch_ / "bbs.ini").string();
    }
    settings.module = NODRIX_MODULE;
    settings.hostPath = hostPath.string();
    settings.log = (scratch_ / "host.log").string();
    settings.caller = "John Doe";
    settings.runs = runs;
    settings.args = arguments;
    settings.echoCallerOutput = false;
    session_ = std::make_unique<host::HostSession>(settings);
    const auto started = session_->Start();
    started_ = started.Ok();
    if (!started) problem_ = started.Error().text;
}

// Writes the words from head onwards, wrapping at the ring's end, and leaves the tail on the cell
// after the last one. With no words head and tail are equal, which is an empty ring.
void InProcessSession::SetRing(std::uint16_t head, const std::vector<std::uint16_t>& words) {
    std::uint16_t at = head;
    for (const std::uint16_t w : words) {
        bios().SetWord(at, w);
        at = bios::NextRingOffset(at);
    }
    bios().SetWord(bios::kKeyboardHead, head);
    bios().SetWord(bios::kKeyboardTail, at);
}

}  // namespace nodrix_test
