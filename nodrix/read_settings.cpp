#include "nodrix/read_settings.h"

#include <cstdint>

#include "nodrix/settings.h"
#include "platform/host/module/host_services.h"

namespace {

// One configuration read into buffer. The host stores at most its size in bytes, terminator
// included; the last byte is cleared all the same so the field always ends inside itself.
// Returns the host's answer: non-zero when the key is present.
std::uint8_t ReadKey(const char* section, const char* key, const KeyBuffer& buffer) {
    const std::uint8_t present = HostReadConfig(section, key, buffer.text, buffer.size);
    buffer.text[buffer.size - 1] = '\0';
    return present;
}

// Bit 5 cleared, so exactly the upper- and lower-case letter qualify and an empty value never
// does.
bool FirstLetterIs(const char* value, char letter) {
    return (static_cast<unsigned char>(value[0]) & ~0x20u) == static_cast<unsigned char>(letter);
}

// What the value just read into entry's buffer sets; present is the host's answer.
void Judge(const SettingsKey& entry, std::uint8_t present) {
    const char* value = entry.buffer.text;
    switch (entry.judged) {
    case Judged::answerAndLetter:
        *entry.flag = (present != 0 && FirstLetterIs(value, entry.letter)) ? 0 : 1;
        break;
    case Judged::letterSets:
        if (FirstLetterIs(value, entry.letter)) *entry.flag = 1;
        break;
    case Judged::letterClears:
        if (FirstLetterIs(value, entry.letter)) *entry.flag = 0;
        break;
    case Judged::text:
        if (value[0] == '\0' && entry.defaultText != nullptr) {
            HostCopyText(entry.buffer.text, entry.defaultText);
        }
        break;
    case Judged::minutes:
        if (value[0] != '\0') {
            *entry.number = static_cast<std::uint16_t>(HostDecimalValue(entry.buffer.text));
        }
        if (*entry.number == 0) *entry.number = entry.defaultNumber;
        break;
    }
}

}  // namespace

void ReadSettings(const char* section) {
    // Each read is judged as its row says: only "resident" looks at the host's answer, the
    // others at what the buffer holds after the read, which for a missing key is what the host
    // leaves there (bbshost: the empty text).
    for (const SettingsKey& entry : settingsKeys) {
        Judge(entry, ReadKey(section, entry.key, entry.buffer));
    }
}
