/*
 * Holds the process's single DOS machine and puts its settings in place. The first request builds
 * the machine and publishes its address, and later ones only load that pointer. Configuring goes
 * in two steps: the environment's text is parsed into a plain config without touching the machine,
 * then ConfigureMachine swaps it in under the machine's mutex.
 */
#include "dos_machine.h"

#include <atomic>
#include <cstdlib>

#include "dos_machine_state.h"

namespace dos {

namespace {

// The machine once made: every service asks for it, and the check of a function's static (with
// the frame that its first making needs) would be paid at each call.
std::atomic<Machine*> madeMachine{nullptr};

// Several threads may get here at once: the static is still made only once, and each of them
// stores the same address. The release store pairs with the acquire load in TheMachine, so whoever
// sees the pointer also sees a finished machine.
[[gnu::noinline]] Machine& MakeMachine() {
    static Machine machine;
    madeMachine.store(&machine, std::memory_order_release);
    return machine;
}

}  // namespace

Machine& TheMachine() {
    Machine* machine = madeMachine.load(std::memory_order_acquire);
    return machine != nullptr ? *machine : MakeMachine();
}

DirectoryCacheStatistics CacheStatistics() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return machine.cache.Statistics();
}

std::size_t OpenHandleCount() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return machine.handles.OpenCount();
}

std::optional<std::map<char, std::string>> ParseDriveMap(const std::string& text) {
    std::map<char, std::string> drives;
    std::size_t start = 0;
    // The last entry ends at text.size(), which moves start one past it and stops the loop. In
    // "C=/a;D=/b" the entries start at 0 and 5, and start ends at 10. Empty entries are skipped,
    // so an empty text gives an empty map.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        // "X=/absolute/directory"
        if (entry.size() < 3 || entry[1] != '=' || entry[2] != '/') return std::nullopt;
        char letter = entry[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        // The letter is already in upper case here, so "c=/a;C=/b" is refused as a duplicate.
        if (letter < 'A' || letter > 'Z' || drives.count(letter) != 0) return std::nullopt;
        std::string directory = entry.substr(2);
        while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
        drives.emplace(letter, std::move(directory));
    }
    return drives;
}

platform::Result<MachineConfig, EnvironmentError> ConfigFromEnvironment() {
    MachineConfig config;
    if (const char* drives = std::getenv("DOS_DRIVES")) {
        auto parsed = ParseDriveMap(drives);
        if (!parsed) {
            return EnvironmentError{
                std::string("DOS_DRIVES is not a drive map like C=/srv/bbs;D=/tmp/x: ") + drives};
        }
        config.drives = std::move(*parsed);
    }
    if (const char* clock = std::getenv("DOS_CLOCK")) {
        auto start = ParseLocalDateTime(clock);
        if (!start) {
            return EnvironmentError{
                std::string("DOS_CLOCK is not a local time like 2024-05-01 12:00:00: ") + clock};
        }
        // Copies of a pinned clock share one instant, so advancing config.pinnedClock also moves
        // what config.clock reads.
        PinnedClock pinned(*start);
        config.clock = pinned.AsClock();
        config.pinnedClock = pinned;
    }
    return config;
}

void ConfigureMachine(MachineConfig config) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.handles.CloseAll();
    machine.searches.Clear();
    machine.cache.Clear();
    // The cache clock is read from config before config is moved away at the end.
    machine.cache.SetClock(config.cacheClock);
    machine.diskTransferArea = nullptr;
    machine.config = std::move(config);
}

void UseFromOneThreadOnly() { TheMachine().mutex.UseFromOneThreadOnly(); }

void SetClock(Clock clock) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    machine.config.clock = std::move(clock);
    // The pinned clock would no longer be the one the services read, so it goes.
    machine.config.pinnedClock.reset();
}

void SetDiskTransferArea(FindRecord* record) {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    // Only the address is kept: the record must stay alive until another is set or the machine is
    // configured anew.
    machine.diskTransferArea = record;
}

FindRecord* GetDiskTransferArea() {
    Machine& machine = TheMachine();
    std::lock_guard lock(machine.mutex);
    return machine.diskTransferArea;
}

}  // namespace dos
