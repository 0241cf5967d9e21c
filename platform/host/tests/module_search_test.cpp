#include "platform/host/module_search.h"
#include "platform/host/module_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/support/host_files.h"
#include "tests/support/scratch_dir.h"

namespace {

using host::FindModuleFile;
using bbs_test::ScratchDir;
using bbs_test::WriteFile;

// Runs the search with the current directory set to cwd, and puts it back afterwards.
std::string FindFrom(const std::string& cwd, const std::string& given,
                     const std::filesystem::path& moduleDir) {
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    std::string found = FindModuleFile(given, moduleDir);
    std::filesystem::current_path(before);
    return found;
}

// A bare name is looked for in the installed module directory alone: a file of that name in the
// current directory is never taken, even when the installed one is missing.
TEST(ModuleSearch, BareNamesAreLookedForOnlyInTheInstalledModuleDirectory) {
    ScratchDir work, modules;
    WriteFile(modules.File("nodrix.so"), "module");
    WriteFile(modules.File("other"), "module");
    WriteFile(work.File("local.so"), "module");
    WriteFile(modules.File("local.so"), "module");
    WriteFile(work.File("elsewhere.so"), "module");

    struct Case {
        const char* given;
        std::string expected;
    } const cases[] = {
        {"nodrix.so", modules.File("nodrix.so")},    // not in the current directory
        {"nodrix", modules.File("nodrix.so")},       // ".so" added to a name without extension
        {"other", modules.File("other")},            // the exact name comes first
        {"local.so", modules.File("local.so")},      // the current directory is not looked in
        {"elsewhere.so", modules.File("elsewhere.so")},  // only there, not here: still there
        {"missing", modules.File("missing")},        // nothing found: the place looked in
        {"nodrix.dll", modules.File("nodrix.dll")},  // an extension is never replaced
        {"./nodrix.so", "./nodrix.so"},              // a directory part is used as it stands
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindFrom(work.path().string(), c.given, modules.path()), c.expected) << c.given;
    }
}

// Without an installed directory the bare name comes back, and the load refuses it rather than
// take the file of that name in the current directory.
TEST(ModuleSearch, WithoutAnInstalledDirectoryABareNameIsRefusedByTheLoad) {
    ScratchDir work;
    WriteFile(work.File("nodrix.so"), "module");
    EXPECT_EQ(FindFrom(work.path().string(), "nodrix.so", {}), "nodrix.so");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    host::ModuleLibrary library;
    const auto opened = library.Open("nodrix.so");
    std::filesystem::current_path(before);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.Error().text.find("path"), std::string::npos) << opened.Error().text;
}

TEST(ModuleSearch, InstalledDirectoryLiesBesideTheProgramsOwnDirectory) {
    const std::filesystem::path dir = host::InstalledModuleDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(dir.is_absolute()) << dir;
    EXPECT_EQ(dir.filename(), "semaphore-tools") << dir;
}

}  // namespace
