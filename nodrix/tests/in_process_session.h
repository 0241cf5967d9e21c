// A host session run in this process through the host library, over a scratch host path, so
// that a test can reach the BIOS keyboard ring and see how each call of the module ended.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_session.h"
#include "tests/support/scratch_dir.h"

namespace nodrix_test {

class InProcessSession {
public:
    // Holding a read-only message file, every event shows it and stuffs Enter.
    static constexpr bool kReadOnlyMessage = true;

    // Starts a session of runs events with the module argument NODRIX.NOW and the given
    // configuration lines of the NODRIX section (none: no configuration file).
    InProcessSession(int runs, bool readOnlyMessage, const std::vector<std::string>& config = {},
                     const std::vector<std::string>& arguments = {"NODRIX.NOW"});

    bool started() const { return started_; }
    const std::string& problem() const { return problem_; }
    host::HostSession& session() { return *session_; }
    bios::DataArea& bios() { return session_->Bios(); }

    // Puts words into the ring as a reader would find them: head at head, then the words.
    void SetRing(std::uint16_t head, const std::vector<std::uint16_t>& words);

private:
    bbs_test::ScratchDir scratch_;
    std::unique_ptr<host::HostSession> session_;
    bool started_ = false;
    std::string problem_;
};

}  // namespace nodrix_test
