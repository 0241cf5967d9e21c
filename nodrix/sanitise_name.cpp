// Kept apart from the rest of the plug-in so that a harness with its own host wrappers can
// drive it: it needs only the upper-case (50), find-character (100), length (105) and log (135)
// services and the Settings record.
#include "nodrix/sanitise_name.h"

#include "nodrix/settings.h"
#include "platform/host/module/host_services.h"

namespace {

// Replaces c by its plain letter when it is one of the substitution table's source bytes.
char Substitute(char c) {
    for (int k = 0; k < 6; ++k) {
        if (c == substituteFrom[k]) {
            return substituteTo[k];
        }
    }
    return c;
}

}  // namespace

char* SanitiseName(char* s) {
    // The length is asked for again before each character: an upper-case form of 0 ends the text.
    for (std::uint16_t i = 0; i < HostTextLength(s); ++i) {
        const auto signedCharacter = static_cast<std::int16_t>(static_cast<signed char>(s[i]));
        const auto upper = static_cast<unsigned char>(HostUpperCase(signedCharacter) & 0xFF);
        s[i] = Substitute(static_cast<char>(upper));
    }
    for (std::uint16_t i = 0; i < HostTextLength(s); ++i) {
        const auto character = static_cast<std::int16_t>(static_cast<signed char>(s[i]));
        if (HostFindCharacter(illegalCharacters, character) != nullptr) {
            settings.badNameFlag = 1;
        }
    }
    return s;
}

std::uint8_t ReportBadName() {
    if (settings.badNameFlag != 0) {
        HostLog(0, "NODRIX %s: ILLEGAL characters in filename: %s", versionText, settings.semaName);
    }
    return settings.badNameFlag;
}
