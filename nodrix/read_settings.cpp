#include "nodrix/read_settings.h"

#include <cstdint>

#include "nodrix/settings.h"
#include "platform/host/module/host_services.h"

namespace {

// One configuration read into buffer of size bytes. The host stores at most size bytes,
// terminator included; the last byte is cleared all the same so the field always ends inside
// itself. Returns the host's answer: non-zero when the key is present.
std::uint8_t ReadKey(const char* section, const char* key, char* buffer, std::int16_t size) {
    const std::uint8_t present = HostReadConfig(section, key, buffer, size);
    buffer[size - 1] = '\0';
    return present;
}

// Yes/no values are judged by their first character with bit 5 cleared, so exactly the upper-
// and lower-case letter qualify and an empty value never does.
bool FirstLetterIs(const char* value, char letter) {
    return (static_cast<unsigned char>(value[0]) & ~0x20u) == static_cast<unsigned char>(letter);
}

}  // namespace

void ReadSettings(const char* section) {
    // Only this read's answer counts; the others are judged by what the buffer holds after them,
    // which for a missing key is the empty text the host leaves there.
    const std::uint8_t residentPresent = ReadKey(section, "resident", settings.valueBuffer, 4);
    settings.residentFlag = (residentPresent != 0 && FirstLetterIs(settings.valueBuffer, 'N')) ? 0 : 1;

    ReadKey(section, "Log", settings.valueBuffer, 4);
    if (FirstLetterIs(settings.valueBuffer, 'Y')) {
        settings.logFlag = 1;
    }

    ReadKey(section, "ShowFName", settings.showFName, 13);
    if (settings.showFName[0] == '\0') {
        HostCopyText(settings.showFName, "USERREAD.NOW");
    }

    ReadKey(section, "PressEnter", settings.valueBuffer, 4);
    if (FirstLetterIs(settings.valueBuffer, 'N')) {
        settings.pressEnterFlag = 0;
    }

    ReadKey(section, "NodrixSema", settings.defaultSemaName, 13);
    if (settings.defaultSemaName[0] == '\0') {
        HostCopyText(settings.defaultSemaName, "NODRIX.NOW");
    }

    ReadKey(section, "NodrixEVERSema", settings.staticSemaName, 13);

    ReadKey(section, "MaxSemaAge", settings.valueBuffer, 8);
    if (settings.valueBuffer[0] != '\0') {
        settings.maxSemaAge = static_cast<std::uint16_t>(HostDecimalValue(settings.valueBuffer));
    }
    if (settings.maxSemaAge == 0) {
        settings.maxSemaAge = 120;
    }
}
