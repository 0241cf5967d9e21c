// The tools as installed: `cmake --install` into a scratch prefix, and the Debian packages built
// with dpkg-buildpackage (packaging/build_packages.sh, or taken from the directory that
// SEMAPHORE_TOOLS_PACKAGES names) and installed into this machine with dpkg (as root only). Each
// installation is made
// once for its suite; the same tests then run the installed vok, the installed host with the
// installed module and example configuration, and look the manual pages up with man.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host_files.h"
#include "tests/support/host_run.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct Outcome {
    int exitCode = -1;
    std::string output;  // standard output, then standard error
};

// Runs a program (by its full path) with its output in a scratch file; the DOS clock is pinned
// at clock and TZ=UTC, which only the tools themselves read.
Outcome Run(const std::vector<std::string>& arguments, const std::string& clock = "2026-12-22 10:00:00") {
    bbs_test::ScratchDir scratch;
    const auto out = scratch / "out";
    Outcome outcome;
    outcome.exitCode = bbs_test::WaitHost(bbs_test::StartProgram(arguments, out, clock));
    outcome.output = bbs_test::ReadWholeFile(out);
    fs::path err = out;
    err += ".err";
    outcome.output += bbs_test::ReadWholeFile(err);
    return outcome;
}

bool Found(const std::string& program) {
    return !program.empty() && !program.ends_with("-NOTFOUND");
}

std::string Describe(const std::vector<std::string>& arguments, const Outcome& outcome) {
    std::string text;
    for (const auto& a : arguments) text += a + " ";
    return text + "exited with " + std::to_string(outcome.exitCode) + ":\n" + outcome.output;
}

// Where an installation put the files, and what it says it installed.
struct Layout {
    fs::path prefix;
    fs::path libdir;       // the kit's library directory under the prefix
    std::string kitGuide;  // the plug-in kit's guide in its documentation directory
    std::set<fs::path> extras;  // what this kind of installation adds of its own
    fs::path Bin(const std::string& program) const { return prefix / INSTALL_BINDIR / program; }
    fs::path Module() const { return prefix / INSTALL_MODULEDIR / "nodrix.so"; }
    fs::path ManualDir() const { return prefix / INSTALL_MANDIR; }
    fs::path ManualPage(const std::string& page) const {
        return ManualDir() / ("man" + page.substr(page.size() - 1)) / (page + ".gz");
    }
    fs::path ExampleConfig() const { return prefix / INSTALL_DOCDIR / "examples" / "bbs.ini.example"; }
    fs::path KitDocuments() const {
        return prefix / INSTALL_DATAROOTDIR / "doc" / (std::string(PACKAGE_NAME) + "-dev");
    }
    fs::path KitExample() const { return KitDocuments() / "examples" / "greeting"; }
    fs::path Document(const std::string& name) const { return prefix / INSTALL_DOCDIR / name; }
};

// `cmake --install` of the build tree into a scratch prefix: the tools and the plug-in kit.
struct CmakeInstall {
    static constexpr const char* kName = "CmakeInstall";
    static constexpr bool kHoldsThePluginKit = true;
    static inline std::optional<bbs_test::ScratchDir> scratch;

    // The reason the installation cannot be made here, or "" when it can.
    static std::string Unavailable() { return ""; }

    static Layout Install() {
        scratch.emplace();
        const auto prefix = scratch->path() / "prefix";
        const std::vector<std::string> command = {CMAKE_PROGRAM, "--install", BUILD_DIR, "--prefix",
                                                  prefix.string()};
        const auto outcome = Run(command);
        EXPECT_EQ(outcome.exitCode, 0) << Describe(command, outcome);
        return Layout{prefix, INSTALL_LIBDIR, "plugin-kit.md", {}};
    }

    // Every file under the prefix.
    static std::set<fs::path> Listed(const Layout& layout) {
        std::set<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(layout.prefix)) {
            if (!entry.is_directory()) files.insert(entry.path());
        }
        return files;
    }

    static void Remove(const Layout&) { scratch.reset(); }
};

// The Debian packages semaphore-tools and semaphore-tools-dev, installed with dpkg.
struct DebianPackage {
    static constexpr const char* kName = "DebianPackage";
    static constexpr bool kHoldsThePluginKit = true;  // semaphore-tools-dev
    static inline std::optional<bbs_test::ScratchDir> scratch;
    static inline int lock = -1;
    static inline const std::vector<std::string> kPackages = {PACKAGE_NAME,
                                                              std::string(PACKAGE_NAME) + "-dev"};

    static std::string Unavailable() {
        if (geteuid() != 0) return "not running as root";
        if (!Found(DPKG_PROGRAM) || !Found(DPKG_QUERY_PROGRAM)) return "dpkg is not installed";
        // The test removes the packages at the end: they must not be somebody's installation.
        for (const auto& package : kPackages) {
            const auto status = Run({DPKG_QUERY_PROGRAM, "-W", "-f=${db:Status-Status}", package});
            if (status.exitCode == 0 && status.output != "not-installed" && status.output != "config-files") {
                return package + " is on this machine already (" + status.output + "); dpkg --purge " +
                       package + " lets the test run";
            }
        }
        if (GivenPackages() != nullptr) return "";
        // The packages are built here: dpkg-buildpackage and what the source package needs to
        // build without its tests (the profile nocheck, as Packages() builds it).
        if (!Found(DPKG_BUILDPACKAGE_PROGRAM) || !Found(DPKG_CHECKBUILDDEPS_PROGRAM)) {
            return "dpkg-buildpackage is not installed (package dpkg-dev) to build the packages, and "
                   "SEMAPHORE_TOOLS_PACKAGES names no directory of built ones";
        }
        auto unmet = Run({DPKG_CHECKBUILDDEPS_PROGRAM, "-P", "nocheck", SOURCE_DIR "/debian/control"});
        if (unmet.exitCode != 0) {
            while (!unmet.output.empty() && unmet.output.back() == '\n') unmet.output.pop_back();
            return "the packages cannot be built here (" + unmet.output +
                   "; apt-get build-dep -P nocheck ./ installs what they need), and SEMAPHORE_TOOLS_PACKAGES "
                   "names no directory of built ones";
        }
        return "";
    }

    // SEMAPHORE_TOOLS_PACKAGES when it names a directory (CI builds the packages once for
    // every check), else null.
    static const char* GivenPackages() {
        const char* given = std::getenv("SEMAPHORE_TOOLS_PACKAGES");
        return given != nullptr && *given != '\0' ? given : nullptr;
    }

    // The directory of the packages: the one given, else built here from the source tree,
    // without running the tests again (this is one of them) and so without their build
    // dependencies (the profile nocheck; the packages are the same).
    static fs::path Packages() {
        if (const char* given = GivenPackages()) return given;
        const auto out = scratch->path() / "packages";
        const std::vector<std::string> build = {"/usr/bin/env", "DEB_BUILD_OPTIONS=nocheck", "DEB_BUILD_PROFILES=nocheck",
                                                "sh", BUILD_PACKAGES_SCRIPT, out.string(), SOURCE_DIR};
        const auto built = Run(build);
        EXPECT_EQ(built.exitCode, 0) << Describe(build, built);
        return out;
    }

    static Layout Install() {
        // Another build tree's run of this test would install its own package over this one.
        lock = open("/tmp/semaphore-tools-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(lock, 0);
        if (lock >= 0) flock(lock, LOCK_EX);

        scratch.emplace();
        const auto packages = Packages();
        std::vector<std::string> install = {DPKG_PROGRAM, "-i"};
        for (const auto& package : kPackages) {
            const auto deb = packages / (package + "_" PACKAGE_VERSION "_" + Architecture() + ".deb");
            EXPECT_TRUE(fs::exists(deb)) << deb;
            install.push_back(deb.string());
        }
        const auto installed = Run(install);
        EXPECT_EQ(installed.exitCode, 0) << Describe(install, installed);
        Layout layout{PACKAGE_PREFIX, PACKAGE_LIBDIR, "plugin-kit.md.gz", {}};
        for (const auto& package : kPackages) {
            layout.extras.insert(layout.prefix / INSTALL_DATAROOTDIR / "lintian" / "overrides" / package);
        }
        return layout;
    }

    static std::string Architecture() {
        auto architecture = Run({DPKG_PROGRAM, "--print-architecture"}).output;
        while (!architecture.empty() && architecture.back() == '\n') architecture.pop_back();
        return architecture;
    }

    // The files dpkg says the packages hold.
    static std::set<fs::path> Listed(const Layout&) {
        std::set<fs::path> files;
        for (const auto& package : kPackages) {
            std::istringstream lines(Run({DPKG_QUERY_PROGRAM, "-L", package}).output);
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty() && !fs::is_directory(line)) files.insert(line);
            }
        }
        return files;
    }

    static void Remove(const Layout& layout) {
        std::vector<std::string> remove = {DPKG_PROGRAM, "-r"};
        remove.insert(remove.end(), kPackages.begin(), kPackages.end());
        const auto removed = Run(remove);
        EXPECT_EQ(removed.exitCode, 0) << Describe(remove, removed);
        EXPECT_FALSE(fs::exists(layout.Bin("vok")));
        EXPECT_FALSE(fs::exists(layout.Module()));
        EXPECT_FALSE(fs::exists(layout.ManualPage("vok.1")));
        EXPECT_FALSE(fs::exists(layout.ExampleConfig()));
        EXPECT_FALSE(fs::exists(layout.prefix / INSTALL_INCLUDEDIR / PACKAGE_NAME));
        // Nothing of them stays in dpkg's records either.
        std::vector<std::string> purge = {DPKG_PROGRAM, "--purge"};
        purge.insert(purge.end(), kPackages.begin(), kPackages.end());
        const auto purged = Run(purge);
        EXPECT_EQ(purged.exitCode, 0) << Describe(purge, purged);
        scratch.reset();
        if (lock >= 0) close(lock);
        lock = -1;
    }
};

template <typename Installation>
class InstalledTools : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        skipped = Installation::Unavailable();
        if (skipped.empty()) layout = Installation::Install();
    }

    static void TearDownTestSuite() {
        if (layout) Installation::Remove(*layout);
        layout.reset();
    }

    void SetUp() override {
        if (!skipped.empty()) GTEST_SKIP() << Installation::kName << " installation test skipped: " << skipped;
        ASSERT_TRUE(layout);
    }

    const Layout& Installed() const { return *layout; }

    static inline std::optional<Layout> layout;
    static inline std::string skipped;
};

struct InstallationName {
    template <typename T>
    static std::string GetName(int) { return T::kName; }
};

using Installations = ::testing::Types<CmakeInstall, DebianPackage>;
TYPED_TEST_SUITE(InstalledTools, Installations, InstallationName);

TYPED_TEST(InstalledTools, PutsEveryFileInItsPlace) {
    const auto& at = this->Installed();
    std::set<fs::path> expected = {
        at.Bin("vok"), at.Bin("bbshost"), at.Module(), at.ManualPage("vok.1"),
        at.ManualPage("bbshost.1"), at.ManualPage("nodrix.7"), at.ExampleConfig(),
        at.Document("copyright"), at.Document("changelog.gz")};
    if (TypeParam::kHoldsThePluginKit) {
        const fs::path include = at.prefix / INSTALL_INCLUDEDIR / PACKAGE_NAME;
        const fs::path lib = at.prefix / at.libdir;
        const fs::path cmake = lib / "cmake" / "SemaphoreTools";
        const fs::path kitDocs = at.KitDocuments();
        const fs::path example = at.KitExample();
        expected.insert({include / "platform/host/plugin_abi.h", include / "platform/host/log_conversions.h",
                         include / "platform/host/module/host_services.h",
                         lib / "libsemaphore-tools-module-frame.a",
                         lib / "pkgconfig" / "semaphore-tools-module-frame.pc",
                         cmake / "SemaphoreToolsConfig.cmake", cmake / "SemaphoreToolsConfigVersion.cmake",
                         cmake / "PluginModule.cmake", cmake / "module_exports.map", kitDocs / "copyright",
                         kitDocs / "changelog.gz", kitDocs / at.kitGuide, at.ManualPage("host_services.3"),
                         example / "CMakeLists.txt", example / "Makefile", example / "README",
                         example / "greeting.cpp"});
    }
    expected.insert(at.extras.begin(), at.extras.end());
    EXPECT_EQ(TypeParam::Listed(at), expected);
    for (const auto& program : {at.Bin("vok"), at.Bin("bbshost"), at.Module()}) {
        EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none) << program;
    }
}

TYPED_TEST(InstalledTools, VokWithOneArgumentShowsTheBannerAndTheHelpAndEnds255) {
    const auto outcome = Run({this->Installed().Bin("vok").string(), "NODRIX.NOW"});
    EXPECT_EQ(outcome.exitCode, 255);
    EXPECT_EQ(outcome.output,
              "VOK <filename || filespec || @filename> <+/-minutes>      <FREEWARE>\n"
              "Touches files with DOS date-and-time stamps, shifted by minutes.\n"
              "------------------------------------------------------------------------------\n"
              "Touches (and creates, if it does not exist) file(s), using the current date\n"
              "minus or plus the given minutes! To *create* a 0-byte file, <filename> must\n"
              "_not_ contain any wildcards (of course:-).\n"
              "\n"
              "If you are preceeding <filename> by a @, all filenames to touch or to create\n"
              "will be read from this file! (A so called \"listfile\")\n"
              "\n"
              "To touch files with the current date & time, use 0 (ZERO) as 3rd parameter!\n"
              "\n"
              "------------------------------------------------------------------------------\n");
}

TYPED_TEST(InstalledTools, HostRunsTheModuleWithTheExampleConfigurationAndLogsTheCallerOff) {
    const auto& at = this->Installed();
    bbs_test::ScratchDir scratch;
    const auto hostPath = scratch / "bbs";
    fs::create_directory(hostPath);
    const auto semaphore = hostPath / "NODRIX.NOW";

    const auto stamped = Run({at.Bin("vok").string(), semaphore.string(), "0"}, "2026-12-22 10:00:00");
    ASSERT_EQ(stamped.exitCode, 0) << stamped.output;
    ASSERT_TRUE(fs::exists(semaphore)) << stamped.output;

    bbs_test::HostOptions options;
    options.hostProgram = at.Bin("bbshost");
    options.module = "nodrix";  // a bare name: the installed host finds its installed module
    options.hostPath = hostPath.string() + "/";
    options.configFile = at.ExampleConfig();
    options.logFile = scratch / "host.log";
    options.clock = "2026-12-22 10:00:30";
    const auto session = bbs_test::RunHost(options);
    ASSERT_EQ(session.exitCode, 0) << session.err;
    EXPECT_EQ(bbs_test::SummaryValue(session.out, "logged off"), "yes") << session.out;
    EXPECT_EQ(bbs_test::SummaryValue(session.out, "logoff by"), "NODRIX") << session.out;
    EXPECT_EQ(bbs_test::LogLinesOf(options.logFile),
              (Lines{"NODRIX 1.00.s resident.",
                     "John Doe logged out, [" + options.hostPath.string() + "NODRIX.NOW] found!"}));
    EXPECT_FALSE(fs::exists(semaphore));
}

TYPED_TEST(InstalledTools, ModuleRunFromTheShellPrintsItsBanner) {
    const auto outcome = Run({this->Installed().Module().string()});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.output, "ProBoard SDK 2.01\n");
}

TYPED_TEST(InstalledTools, LicenceAndChangelogAreThoseOfTheSource) {
    const auto& at = this->Installed();
    EXPECT_EQ(bbs_test::ReadWholeFile(at.Document("copyright")),
              bbs_test::ReadWholeFile(fs::path(SOURCE_DIR) / "debian" / "copyright"));
    const auto changelog = Run({GZIP_PROGRAM, "-dc", at.Document("changelog.gz").string()});
    EXPECT_EQ(changelog.exitCode, 0);
    EXPECT_EQ(changelog.output, bbs_test::ReadWholeFile(fs::path(SOURCE_DIR) / "debian" / "changelog"));
}

// The example project installed with the kit, as a plug-in author takes it: copied out of the
// documentation directory, built with CMake (find_package from the installation) and with its
// Makefile (pkg-config and the compiler alone), each module then run by the installed host.
TYPED_TEST(InstalledTools, ExampleProjectBuildsWithCMakeAndWithMakeAndRunsUnderTheHost) {
    const auto& at = this->Installed();
    struct Way {
        const char* name;
        std::vector<std::string> needs;  // the programs it runs
        std::string command;             // run in the copy of the example
        const char* module;              // what it builds, in the copy
    };
    const std::string prefix = at.prefix.string();
    const std::string pkgConfigPath = (at.prefix / at.libdir / "pkgconfig").string();
    const std::vector<Way> ways = {
        {"CMake", {CMAKE_PROGRAM, MAKE_PROGRAM_OF_GENERATOR},
         "'" CMAKE_PROGRAM "' -S . -B build -G '" CMAKE_GENERATOR_NAME "' -DCMAKE_MAKE_PROGRAM='" MAKE_PROGRAM_OF_GENERATOR
         "' -DCMAKE_CXX_COMPILER='" CXX_PROGRAM "' -DCMAKE_PREFIX_PATH='" + prefix + "' && '" CMAKE_PROGRAM "' --build build",
         "build/greeting.so"},
        {"make and pkg-config", {MAKE_PROGRAM, PKG_CONFIG_PROGRAM},
         "PKG_CONFIG_PATH='" + pkgConfigPath + "' '" MAKE_PROGRAM "' CXX='" CXX_PROGRAM "' PKG_CONFIG='" PKG_CONFIG_PROGRAM "'",
         "greeting.so"},
    };
    std::string leftOut;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        if (!std::all_of(way.needs.begin(), way.needs.end(), Found)) {
            leftOut += std::string(leftOut.empty() ? "" : "; ") + way.name + " (a program is not installed)";
            continue;
        }
        bbs_test::ScratchDir scratch;
        const auto copy = scratch / "greeting";
        fs::copy(at.KitExample(), copy, fs::copy_options::recursive);
        const std::vector<std::string> build = {"/bin/sh", "-c", "cd '" + copy.string() + "' && " + way.command};
        const auto built = Run(build);
        ASSERT_EQ(built.exitCode, 0) << Describe(build, built);
        if (fs::exists(copy / "build" / "CMakeCache.txt")) {
            // The kit of this installation, not another one on the machine.
            const auto kit = (at.prefix / at.libdir / "cmake" / "SemaphoreTools").string();
            EXPECT_NE(bbs_test::ReadWholeFile(copy / "build" / "CMakeCache.txt").find("SemaphoreTools_DIR:PATH=" + kit + "\n"),
                      std::string::npos)
                << "find_package did not take the kit from " << kit;
        }

        const auto hostPath = scratch / "bbs";
        fs::create_directory(hostPath);
        bbs_test::WriteFile(scratch / "bbs.ini", "[GREETING]\nGreeting = Good evening\n");
        bbs_test::HostOptions options;
        options.hostProgram = at.Bin("bbshost");
        options.module = copy / way.module;
        options.hostPath = hostPath.string() + "/";
        options.configFile = scratch / "bbs.ini";
        options.logFile = scratch / "host.log";
        options.caller = "Jane Roe";
        options.runs = 2;
        const auto session = bbs_test::RunHost(options);
        ASSERT_EQ(session.exitCode, 0) << session.err;
        EXPECT_EQ(session.out.find("Good evening, Jane Roe!\r\nGood evening, Jane Roe!\r\n"), 0u) << session.out;
        EXPECT_EQ(bbs_test::LogLinesOf(options.logFile, "GREETING"),
                  (Lines{"greeted Jane Roe, run 1, 1 argument(s)", "greeted Jane Roe, run 2, 1 argument(s)"}));
    }
    if (!leftOut.empty()) GTEST_SKIP() << "left out: " << leftOut;
}

// The installed page is the one rendered for this build: its header names this version.
TYPED_TEST(InstalledTools, ManFindsEachPageAndItHoldsTheRenderedPage) {
    if (!Found(MAN_PROGRAM)) GTEST_SKIP() << "man is not installed";
    const auto& at = this->Installed();
    std::vector<std::string> pages = {"vok.1", "bbshost.1", "nodrix.7"};
    if (TypeParam::kHoldsThePluginKit) pages.push_back("host_services.3");
    for (const std::string& page : pages) {
        const std::string name = page.substr(0, page.size() - 2);
        const std::string section = page.substr(page.size() - 1);
        const auto found = Run({MAN_PROGRAM, "-M", at.ManualDir().string(), "-w", section, name});
        EXPECT_EQ(found.exitCode, 0) << found.output;
        EXPECT_EQ(found.output, at.ManualPage(page).string() + "\n");
        const auto text = Run({GZIP_PROGRAM, "-dc", at.ManualPage(page).string()});
        EXPECT_EQ(text.output, bbs_test::ReadWholeFile(fs::path(RENDERED_MANUAL_DIR) / page)) << page;
        EXPECT_NE(text.output.find("\"semaphore-tools " PACKAGE_VERSION "\""), std::string::npos) << page;
    }
}

}  // namespace
