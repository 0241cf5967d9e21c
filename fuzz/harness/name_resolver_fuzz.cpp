// The name resolver and the find services on a small tree mapped to drive C. Whatever the
// name, a name on drive C never resolves to anything outside the mapped directory (a sibling
// directory holds a file that must stay out of reach), a found entry exists, and a search
// reports only plain 8.3 names with the record's name terminated.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/harness/fuzz_check.h"
#include "fuzz/harness/fuzz_entries.h"
#include "platform/dos/dos_machine.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_path_resolver.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/dos_short_name.h"
#include "platform/dos/find_record.h"

namespace fuzz {
namespace {

void MakeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fclose(file);
}

// base/OUTSIDE/SECRET.TXT beside base/root, the drive:
//   FILE.TXT  lower.txt  Mixed.Ext  MIXED.EXT  a-long-name.text  .hidden  READ.ONL (no write bit)
//   SUB/INNER.DAT  SUB/DEEP/LAST  PIPE (a FIFO)
struct Tree {
    std::string base;
    std::string root;
    dos::DriveMap drives;
    Tree() {
        char pattern[] = "/tmp/fuzz-resolver-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        base = pattern;
        root = base + "/root";
        mkdir((base + "/OUTSIDE").c_str(), 0755);
        MakeFile(base + "/OUTSIDE/SECRET.TXT");
        mkdir(root.c_str(), 0755);
        for (const char* name : {"FILE.TXT", "lower.txt", "Mixed.Ext", "MIXED.EXT",
                                 "a-long-name.text", ".hidden", "READ.ONL"}) {
            MakeFile(root + "/" + name);
        }
        chmod((root + "/READ.ONL").c_str(), 0444);
        mkdir((root + "/SUB").c_str(), 0755);
        MakeFile(root + "/SUB/INNER.DAT");
        mkdir((root + "/SUB/DEEP").c_str(), 0755);
        MakeFile(root + "/SUB/DEEP/LAST");
        mkfifo((root + "/PIPE").c_str(), 0644);
        drives['C'] = root;
    }
    ~Tree() {
        for (const char* name : {"SUB/DEEP/LAST", "SUB/INNER.DAT", "FILE.TXT", "lower.txt",
                                 "Mixed.Ext", "MIXED.EXT", "a-long-name.text", ".hidden",
                                 "READ.ONL", "PIPE"}) {
            unlink((root + "/" + name).c_str());
        }
        rmdir((root + "/SUB/DEEP").c_str());
        rmdir((root + "/SUB").c_str());
        rmdir(root.c_str());
        unlink((base + "/OUTSIDE/SECRET.TXT").c_str());
        rmdir((base + "/OUTSIDE").c_str());
        rmdir(base.c_str());
    }
    bool Inside(const std::string& hostPath) const {
        return hostPath == root ||
               (hostPath.compare(0, root.size(), root) == 0 && hostPath[root.size()] == '/');
    }
};

void CheckResolution(const Tree& tree, dos::DirectoryCache& cache, const std::string& name) {
    dos::ResolvedName out;
    const dos::Resolution resolution = dos::ResolveName(name, tree.drives, cache, out);
    if (resolution == dos::Resolution::BadDirectory || resolution == dos::Resolution::BadName) {
        return;
    }
    if (dos::SplitDosPath(name).drive != 'C') return;  // the host's own file system
    const std::string hostPath = out.HostPath();
    FUZZ_CHECK(tree.Inside(out.directory));
    FUZZ_CHECK(tree.Inside(hostPath));
    struct stat status {};
    if (resolution == dos::Resolution::Found) FUZZ_CHECK(lstat(hostPath.c_str(), &status) == 0);
}

void CheckSearch(const std::string& pattern) {
    dos::FindRecord record;
    std::memset(&record, 0xAB, sizeof record);
    dos::SetDiskTransferArea(&record);
    dos::ErrorCode code = dos::FindFirst(pattern, 0).Code();
    for (int found = 0; code == dos::kSuccess; ++found) {
        FUZZ_CHECK(found < 16);  // the tree holds fewer plain files than that
        FUZZ_CHECK(std::memchr(record.name, '\0', sizeof record.name) != nullptr);
        FUZZ_CHECK(dos::SplitShortName(record.name).has_value());
        FUZZ_CHECK((record.attribute & (dos::kAttrHidden | dos::kAttrSystem |
                                        dos::kAttrDirectory | dos::kAttrVolumeLabel)) == 0);
        code = dos::FindNext().Code();
    }
    FUZZ_CHECK(code == 2 || code == 3 || code == 18);
    dos::SetDiskTransferArea(nullptr);
}

}  // namespace

int FuzzNameResolver(const std::uint8_t* data, std::size_t size) {
    static Tree tree;
    // A fresh machine and cache for every input, so that an input replays alone as it ran.
    dos::MachineConfig config;
    config.drives = tree.drives;
    dos::ConfigureMachine(config);
    dos::DirectoryCache cache;
    const std::string input(reinterpret_cast<const char*>(data), size);
    // Every input is tried on drive C as written and with the drive put in front, so that
    // names of any form meet the mapped directory's boundary.
    CheckResolution(tree, cache, input);
    CheckResolution(tree, cache, "C:" + input);
    CheckSearch("C:" + input);
    return 0;
}

}  // namespace fuzz
