/*
 * Keeps one program-wide pair of clock functions, replaced as a whole by each install, and
 * forwards time and date requests to it.
 */
#include "dos_clock_requests.h"

namespace {

// The requests of the program's clock; none until the program installs them.
DosClockRequests installedRequests = {nullptr, nullptr};

}  // namespace

std::uint8_t InstallDosClockRequests(const DosClockRequests& requests) {
    installedRequests = requests;
    return 1;
}

std::uint8_t RequestDosTime(std::uint8_t& hour, std::uint8_t& minute, std::uint8_t& second,
                            std::uint8_t& hundredths) {
    if (installedRequests.requestTime == nullptr) return 0;
    return installedRequests.requestTime(hour, minute, second, hundredths);
}

std::uint8_t RequestDosDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day) {
    // Each pointer is tested by itself, so a pair with only requestTime set still fails here.
    if (installedRequests.requestDate == nullptr) return 0;
    return installedRequests.requestDate(year, month, day);
}
