// What a test's directory listing hears from the host path's checks: each entry taken away or
// put back, in order ("deleted NAME", "created NAME").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/hostpath/hostpath_listing_notes.h"

namespace hostpath {

struct HeardNotes final : ListingNotes {
    std::vector<std::string> heard;
    void NoteDeleted(const std::string&, std::string_view name) override {
        heard.push_back("deleted " + std::string(name));
    }
    void NoteCreated(const std::string&, std::string_view name) override {
        heard.push_back("created " + std::string(name));
    }
};

}  // namespace hostpath
