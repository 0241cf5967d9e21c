// The pinned clock and the parsing of a local date and time.
#include <charconv>
#include <mutex>

#include "dos_calendar.h"
#include "dos_machine.h"

namespace dos {

// Held through a shared_ptr by the PinnedClock and by each Clock made from it; the mutex guards
// now between them.
struct PinnedClock::State {
    mutable std::mutex mutex;
    LocalDateTime now;
};

PinnedClock::PinnedClock(LocalDateTime start) : state_(std::make_shared<State>()) {
    state_->now = start;
}

// Time moves only here; between calls the clock keeps returning the same value.
void PinnedClock::Advance(std::chrono::seconds by) {
    std::lock_guard lock(state_->mutex);
    state_->now = AddSeconds(state_->now, by);
}

LocalDateTime PinnedClock::Now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

Clock PinnedClock::AsClock() const {
    // The lambda owns a share of the state, so it sees later Advance calls and keeps working after
    // the PinnedClock is gone.
    return [state = state_]() -> std::optional<LocalDateTime> {
        std::lock_guard lock(state->mutex);
        return state->now;
    };
}

namespace {

// Reads exactly `digits` decimal digits at text[at]; false when they are not all there.
bool ReadNumber(const std::string& text, std::size_t at, std::size_t digits, int& out) {
    if (at + digits > text.size()) return false;
    for (std::size_t i = at; i < at + digits; ++i) {
        // from_chars alone would accept "-5" or stop early at "1x" and still succeed, so each
        // character is checked first.
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return std::from_chars(text.data() + at, text.data() + at + digits, out).ec == std::errc{};
}

}  // namespace

std::optional<LocalDateTime> ParseLocalDateTime(const std::string& text) {
    // YYYY-MM-DD HH:MM:SS, 19 characters.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' ||
        (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    // The text has no hundredths, so they stay 0.
    LocalDateTime out{};
    if (!ReadNumber(text, 0, 4, out.year) || !ReadNumber(text, 5, 2, out.month) ||
        !ReadNumber(text, 8, 2, out.day) || !ReadNumber(text, 11, 2, out.hour) ||
        !ReadNumber(text, 14, 2, out.minute) || !ReadNumber(text, 17, 2, out.second)) {
        return std::nullopt;
    }
    // The digits may still name no real date or time, such as 2023-02-30 or hour 24.
    if (!IsValidLocalDateTime(out)) return std::nullopt;
    return out;
}

}  // namespace dos
