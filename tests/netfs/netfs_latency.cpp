// Measures how soon one sshfs mount sees what was done through another mount of the same
// directory, for a few sets of mount options: a plain stat of the new name, the directory's
// listing, the directory's own stamps; and, after the delete, how long the name still looks
// present. Run by hand as root (needs what netfs_tests needs):
//
//     build/default/tests/netfs/netfs_latency [trials]
//
// The figures go into docs/several-machines.md.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/netfs/loopback_sshd.h"
#include "tests/netfs/sshfs_mount.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Applies to the wait after the creation and again to the wait after the delete. Range spells the
// figure out in its text, so the two must change together.
constexpr std::chrono::seconds kGiveUp{40};

// Any failure of stat counts as absent, not just ENOENT.
bool NameExists(const fs::path& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// Reads on to the end even after a match, so each look costs a full listing. A directory that
// cannot be opened counts as not listing the name.
bool Listed(const fs::path& directory, const std::string& name) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (name == entry->d_name) found = true;
    }
    closedir(dir);
    return found;
}

struct Stamps {
    timespec modified{}, changed{};
    bool operator==(const Stamps& o) const {
        return modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// When stat fails the result is zero stamps, not an error.
Stamps StampsOf(const fs::path& directory) {
    struct stat st{};
    stat(directory.c_str(), &st);
    return {st.st_mtim, st.st_ctim};
}

// Seconds until each condition first held, or -1 when it did not within kGiveUp.
struct Trial {
    // A negative value also means "not seen yet" while Measure polls, which is how each time is
    // recorded only once.
    double statSees = -1, listingSees = -1, stampsChange = -1;
    double statLosesIt = -1, listingLosesIt = -1;
    // Judged from the first stamps that differ; both stay true when the stamps never move.
    bool wholeSeconds = true, changedIsModified = true;
};

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Creates name through writer and polls observer until all three signs of it have shown, then
// deletes it and polls until both looks have lost it. Each time includes the looks made before it
// in the same round, and the resolution is the 2 ms pause plus the length of a round.
Trial Measure(const fs::path& writer, const fs::path& observer, const std::string& name) {
    Trial t;
    // The observer's machine has read the directory and asked for the name, as a node does.
    Listed(observer, name);
    NameExists(observer / name);
    // The baseline has to be taken before the file is made, or the change would already be in it.
    const Stamps before = StampsOf(observer);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    std::fclose(std::fopen((writer / name).c_str(), "w"));
    // The clock starts once the file is created and closed, so the writer's own time is not
    // counted.
    auto start = Clock::now();
    while (Since(start) < kGiveUp.count() &&
           (t.statSees < 0 || t.listingSees < 0 || t.stampsChange < 0)) {
        if (t.statSees < 0 && NameExists(observer / name)) t.statSees = Since(start);
        if (t.listingSees < 0 && Listed(observer, name)) t.listingSees = Since(start);
        if (t.stampsChange < 0) {
            const Stamps now = StampsOf(observer);
            if (!(now == before)) {
                t.stampsChange = Since(start);
                t.wholeSeconds = now.modified.tv_nsec == 0 && now.changed.tv_nsec == 0;
                t.changedIsModified = now.modified.tv_sec == now.changed.tv_sec &&
                                      now.modified.tv_nsec == now.changed.tv_nsec;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    fs::remove(writer / name);
    // A name the observer never came to see counts as lost at the first look, so a figure near
    // zero here has to be read beside the one for seeing it.
    start = Clock::now();
    while (Since(start) < kGiveUp.count() && (t.statLosesIt < 0 || t.listingLosesIt < 0)) {
        if (t.statLosesIt < 0 && !NameExists(observer / name)) t.statLosesIt = Since(start);
        if (t.listingLosesIt < 0 && !Listed(observer, name)) t.listingLosesIt = Since(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return t;
}

// Gives the smallest and largest time that was reached. Misses are -1 and sort to the front, so
// their count is the index of the first real time: {0.5, -1, 0.2} sorts to {-1, 0.2, 0.5}, missed
// is 1, and the text is "0.200-0.500 s (+not in 40 s)".
std::string Range(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto missed = std::count_if(values.begin(), values.end(), [](double v) { return v < 0; });
    // Also keeps the index below within the vector, for an empty one too.
    if (missed == static_cast<long>(values.size())) return "not in 40 s";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f-%.3f s%s", values[static_cast<std::size_t>(missed)],
                  values.back(), missed > 0 ? " (+not in 40 s)" : "");
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0 from atoi, which is raised to 1 trial.
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Declared before the server and the mounts, so that it goes after them.
    const bbs_test::ScratchDir scratchDir;
    const fs::path& scratch = scratchDir.path();
    const fs::path share = scratch / "share";
    fs::create_directory(share);
    int status = 0;
    {
        // Declared before the mounts in this block, so it is destroyed after them.
        netfs_test::LoopbackSshd sshd(scratch);
        if (!sshd.Started()) {
            std::fprintf(stderr, "%s\n", sshd.Problem().c_str());
            return 1;
        }
        netfs_test::SshfsMount writer(sshd.Port(), sshd.ClientKey(), share, scratch / "writer");
        const std::vector<std::string> optionSets = {"", "cache=no", "attr_timeout=0",
                                                     "dir_cache=no"};
        std::printf("%-16s %-16s %-16s %-16s %-16s %-16s %s\n", "observer -o", "stat sees",
                    "listing sees", "dir stamps move", "stat loses it", "listing loses it",
                    "dir stamps");
        // Without the writer's mount nothing can be measured: the loop does not run, and the
        // reason is printed after it.
        for (std::size_t i = 0; i < optionSets.size() && writer.Mounted(); ++i) {
            // A new mount for each option set, at a directory of its own, so that no set starts
            // with caches another has filled.
            netfs_test::SshfsMount observer(sshd.Port(), sshd.ClientKey(), share,
                                            scratch / ("observer" + std::to_string(i)),
                                            optionSets[i]);
            if (!observer.Mounted()) {
                std::fprintf(stderr, "%s\n", observer.Problem().c_str());
                status = 1;
                // The remaining option sets are still measured; only the exit status records the
                // failure.
                continue;
            }
            std::vector<double> stat, listing, stamps, statGone, listingGone;
            bool whole = true, same = true;
            for (int n = 0; n < trials; ++n) {
                // A new name for each trial (F0.TXT, F1.TXT and so on), so that what the observer
                // remembers of the last deleted name cannot answer for this one.
                const Trial t = Measure(writer.path(), observer.path(), "F" + std::to_string(n) + ".TXT");
                stat.push_back(t.statSees);
                listing.push_back(t.listingSees);
                stamps.push_back(t.stampsChange);
                statGone.push_back(t.statLosesIt);
                listingGone.push_back(t.listingLosesIt);
                // A single trial with a sub-second stamp settles the whole row.
                whole = whole && t.wholeSeconds;
                same = same && t.changedIsModified;
            }
            // The strings from Range live until the end of this full expression, so their c_str()
            // pointers hold during the call.
            std::printf("%-16s %-16s %-16s %-16s %-16s %-16s %s\n",
                        optionSets[i].empty() ? "(default)" : optionSets[i].c_str(),
                        Range(stat).c_str(), Range(listing).c_str(), Range(stamps).c_str(),
                        Range(statGone).c_str(), Range(listingGone).c_str(),
                        (std::string(whole ? "whole seconds" : "sub-second") +
                         (same ? ", ctime = mtime" : ""))
                            .c_str());
            // A trial may wait 40 s twice, so a row of three can take about 4 minutes; flushing
            // shows each row as soon as it is done.
            std::fflush(stdout);
        }
        if (!writer.Mounted()) {
            std::fprintf(stderr, "%s\n", writer.Problem().c_str());
            status = 1;
        }
    }
    return status;
}
