#include "dos_stamp_conversion.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "time/stamp_fields.h"

namespace dos {

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 1980 + 127;

// The environment block that the kernel gave the process, on its stack and never freed, and the
// entries it held at the start (argv, argc and envp as the start-up passes them to the
// constructors of the program; nothing when envp is not the block right after argv, as for a
// library loaded later). Entries up to that count can be read however the block changed since:
// its memory stays.
char** kernelEnvironment = nullptr;
std::size_t kernelEntries = 0;

[[gnu::constructor]] void NoteKernelEnvironment(int argc, char** argv, char** envp) {
    if (argv == nullptr || envp == nullptr || argc < 0 || envp != argv + argc + 1) return;
    std::size_t count = 0;
    while (envp[count] != nullptr) ++count;
    kernelEnvironment = envp;
    kernelEntries = count;
}

// Whether the process may have changed TZ since Watch, told without a getenv for each
// conversion: the environment block and TZ's entry in it (or, with TZ unset, the end of the
// block) are remembered, and Unchanged walks the block's pointers only up to that entry,
// stopping at its end (in the kernel's own block not even that). setenv, putenv and unsetenv of TZ replace, move or append an entry, or
// the block, and so miss, as do most changes of other variables (a conservative miss, answered
// by a getenv and the library). A value that the process changed in place is caught by
// comparing it with the copy kept. With TZ unset, a zone file replaced while the process runs
// is taken up when the library looks at it again (a conversion that misses calls mktime, which
// does), not by the answers kept here.
class TzWatch {
public:
    bool Unchanged() const {
        char** environment = environ;
        if (!watched_ || environment != environment_ || environment == nullptr) return false;
        // In another block (setenv made one) the entries up to TZ's are walked, so that none is
        // read past the block's end: it may have been freed and made anew, shorter, in place.
        if (environment != kernelEnvironment || index_ > kernelEntries) {
            for (std::size_t i = 0; i < index_; ++i) {
                if (environment[i] == nullptr) return false;
            }
        }
        if (tzSet_) {
            return environment[index_] == entry_ && std::strcmp(entry_ + 3, tz_) == 0;
        }
        return environment[index_] == nullptr && (index_ == 0 || environment[index_ - 1] == entry_);
    }
    // Watches TZ as the environment now holds it; false (nothing watched) for a value too
    // long to keep.
    bool Watch() {
        watched_ = false;
        char** environment = environ;
        environment_ = environment;
        if (environment == nullptr) return false;
        std::size_t i = 0;
        for (; environment[i] != nullptr; ++i) {
            const char* entry = environment[i];
            if (entry[0] == 'T' && entry[1] == 'Z' && entry[2] == '=') break;
        }
        index_ = i;
        tzSet_ = environment[i] != nullptr;
        if (tzSet_) {
            entry_ = environment[i];
            const std::size_t length = std::strlen(entry_ + 3);
            if (length >= sizeof tz_) return false;
            std::memcpy(tz_, entry_ + 3, length + 1);
        } else {
            entry_ = i == 0 ? nullptr : environment[i - 1];
        }
        watched_ = true;
        return true;
    }

private:
    bool watched_ = false;
    char** environment_ = nullptr;
    std::size_t index_ = 0;
    const char* entry_ = nullptr;
    bool tzSet_ = false;
    char tz_[256] = {};
};

// The last local-to-host conversion and the TZ it was made under. mktime re-examines the zone at
// every call, and with TZ unset that is a stat of /etc/localtime each time: one system call per
// stamped file, although a run stamps every file with the same words. Answering a repeat from
// here gives mktime's own earlier answer, so the daylight-saving gap and the repeated hour come
// out exactly as mktime resolves them; a run's one stamp is converted once. A changed TZ (set,
// unset or altered by the process, with or without tzset) misses and goes to mktime, which
// takes the new zone up as it always did.
struct LastLocalConversion {
    bool held = false;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    TzWatch zone;
    std::time_t when = 0;

    bool Answers(std::uint16_t t, std::uint16_t d) const {
        return held && time == t && date == d && zone.Unchanged();
    }
    void Remember(std::uint16_t t, std::uint16_t d, std::time_t result) {
        held = zone.Watch();
        time = t;
        date = d;
        when = result;
    }
};

// One per thread, so that no lock is needed around it (nor around the slot below). Trivially
// destructible on purpose: a thread-local object with a destructor would pin a module that
// links this file in memory after its unload.
thread_local LastLocalConversion lastConversion;

// The local time's offset from UTC over a stretch of host times that holds no change of it
// (SpanFor): a run's find records, whose times lie close together, are then taken apart by
// arithmetic instead of a localtime_r each. The stretch is an aligned slot of kSlotSeconds
// whose first and last second localtime_r gives the same offset (and whose local times are
// exactly the host times moved by that offset: a zone that counts leap seconds is never held),
// so no single change of the zone's offset lies inside it; no zone changes its offset and
// back within a quarter of an hour. It is made for the slot that two conversions in a row fall
// into, and dropped at a change of TZ (TzWatch).
struct LocalOffsetSlot {
    static constexpr std::time_t kSlotSeconds = 900;
    bool held = false;
    std::time_t start = 0;  // of the slot held
    long offset = 0;
    TzWatch zone;
    // The slot of the last conversion that missed: held once a second one falls into it.
    bool candidate = false;
    std::time_t candidateStart = 0;
};

thread_local LocalOffsetSlot localSlot;

std::time_t SlotStart(std::time_t when) {
    const std::time_t size = LocalOffsetSlot::kSlotSeconds;
    return when >= 0 ? when - when % size : when - (when % size + size) % size;
}

// The local calendar fields of the local seconds count local (seconds since 1970-01-01 00:00
// on the local clock), in localtime_r's form.
void FieldsOf(std::int64_t local, std::tm& out) {
    std::int64_t days = local / 86400;
    std::int64_t seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    out.tm_hour = static_cast<int>(seconds / 3600);
    out.tm_min = static_cast<int>(seconds / 60 % 60);
    out.tm_sec = static_cast<int>(seconds % 60);
    // Days since 1970-01-01 to the civil date (era-based, proleptic Gregorian).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    out.tm_year = static_cast<int>(year - 1900);
    out.tm_mon = static_cast<int>(month - 1);
    out.tm_mday = static_cast<int>(day);
}

bool SameFields(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
           a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// Holds the slot that starts at start when its two ends show one offset, by which the host
// time becomes the local time exactly.
void HoldSlot(std::time_t start) {
    LocalOffsetSlot& slot = localSlot;
    slot.held = false;
    const std::time_t end = start + LocalOffsetSlot::kSlotSeconds - 1;
    std::tm first{}, last{}, computed{};
    if (localtime_r(&start, &first) == nullptr || localtime_r(&end, &last) == nullptr) return;
    if (first.tm_gmtoff != last.tm_gmtoff) return;
    FieldsOf(static_cast<std::int64_t>(start) + first.tm_gmtoff, computed);
    if (!SameFields(computed, first)) return;
    FieldsOf(static_cast<std::int64_t>(end) + last.tm_gmtoff, computed);
    if (!SameFields(computed, last)) return;
    if (!slot.zone.Watch()) return;
    slot.start = start;
    slot.offset = first.tm_gmtoff;
    slot.held = true;
}

// The local time of when, as localtime_r gives it: from the slot held when when lies in it.
bool LocalTime(std::time_t when, std::tm& out) {
    LocalOffsetSlot& slot = localSlot;
    const std::time_t start = SlotStart(when);
    if (slot.held && start == slot.start && slot.zone.Unchanged()) {
        FieldsOf(static_cast<std::int64_t>(when) + slot.offset, out);
        return true;
    }
    if (slot.candidate && start == slot.candidateStart) {
        slot.candidate = false;
        HoldSlot(start);
        if (slot.held) {
            FieldsOf(static_cast<std::int64_t>(when) + slot.offset, out);
            return true;
        }
    } else {
        slot.candidate = true;
        slot.candidateStart = start;
    }
    return localtime_r(&when, &out) != nullptr;
}

}  // namespace

DosWords HostTimeToDosWords(std::time_t when) {
    std::tm local{};
    if (!LocalTime(when, local)) return {};
    const int year = local.tm_year + 1900;
    if (year < kFirstYear || year > kLastYear) return {};
    // A leap second (tm_sec 60) stays within the minute.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    DosTimestamp stamp{};
    PutStampTogether(stamp, static_cast<std::uint16_t>(year),
                     static_cast<std::uint16_t>(local.tm_mon + 1),
                     static_cast<std::uint16_t>(local.tm_mday),
                     static_cast<std::uint16_t>(local.tm_hour),
                     static_cast<std::uint16_t>(local.tm_min), static_cast<std::uint16_t>(second));
    return {stamp.time, stamp.date};
}

bool AreValidDosWords(std::uint16_t time, std::uint16_t date) {
    std::uint16_t year, month, day, hour, minute, second;
    TakeStampApart(DosTimestamp{time, date}, year, month, day, hour, minute, second);
    if (second > 58 || minute > 59 || hour > 23) return false;
    // A real day of a real month (month 0 and day 0 are not).
    return std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                       std::chrono::day{day}}
        .ok();
}

std::optional<std::time_t> DosWordsToHostTime(std::uint16_t time, std::uint16_t date) {
    // Words remembered were valid when they were converted.
    if (lastConversion.Answers(time, date)) return lastConversion.when;
    if (!AreValidDosWords(time, date)) return std::nullopt;
    std::uint16_t year, month, day, hour, minute, second;
    TakeStampApart(DosTimestamp{time, date}, year, month, day, hour, minute, second);
    std::tm local{};
    local.tm_sec = second;
    local.tm_min = minute;
    local.tm_hour = hour;
    local.tm_mday = day;
    local.tm_mon = month - 1;
    local.tm_year = year - 1900;
    local.tm_isdst = -1;  // the host decides whether daylight saving time applies
    const std::time_t when = mktime(&local);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    lastConversion.Remember(time, date, when);
    return when;
}

}  // namespace dos
