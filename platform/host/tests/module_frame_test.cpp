// The module frame as a built module shows it: executed from the shell, as the host's loader
// sees its symbols, and what it tells the plug-in of hosts older and newer than its own.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>

#include "platform/host/plugin_abi.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(ModuleFrame, ExecutedFromTheShellPrintsTheBannerAndExitsWithOne) {
    bbs_test::ScratchDir dir;
    const auto result = bbs_test::RunProgram({PROBE_MODULE_PATH, "any", "arguments"}, dir.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "ProBoard SDK 2.01\n");
    EXPECT_EQ(result.err, "");
}

TEST(ModuleFrame, ExportsTheEntryAndNothingOfThePlugIn) {
    void* handle = dlopen(PROBE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, kModuleEntryName), nullptr);
    for (const char* hidden : {"_Z10PluginMainsPPc", "_Z8HostExitt", "_Z14ProbeCallCountv",
                               "_Z16CurrentServicesv", "bbs_module_start", "bbsModuleInterpreter"}) {
        EXPECT_EQ(dlsym(handle, hidden), nullptr) << hidden;
    }
    dlclose(handle);
}

// Hosts of other versions, as the module meets them: a table whose log slot keeps the line the
// probe writes ("interface %lu serves%s"), and a platform record of the host's version.
std::string loggedLine;

void KeepLogLine(std::int16_t, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const unsigned version = va_arg(args, unsigned);
    const char* served = va_arg(args, const char*);
    va_end(args);
    loggedLine = "interface " + std::to_string(version) + " serves" + served;
}

void NoService() {}

// The record of a version 1 host: the four fields it had, and nothing after them.
struct HostPlatformOfVersion1 {
    std::uint32_t version;
    void* (*mapRealModeAddress)(std::uint16_t segment, std::uint16_t offset);
    void (*disableInterrupts)();
    void (*enableInterrupts)();
};

class OtherHosts : public testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(PROBE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        entry_ = reinterpret_cast<ModuleEntry>(dlsym(handle_, kModuleEntryName));
        ASSERT_NE(entry_, nullptr);
        for (auto& slot : table_.slot) slot = &NoService;
        table_.slot[SlotLog::kNumber] = reinterpret_cast<HostService>(&KeepLogLine);
        loggedLine.clear();
    }
    void TearDown() override {
        if (handle_ != nullptr) dlclose(handle_);
    }

    std::string Serves(const void* platform) {
        char name[] = "PROBE";
        char command[] = "serves";
        char* argv[] = {name, command, nullptr};
        const VariableBlock variables{};
        EXPECT_EQ(entry_(&table_, &variables, static_cast<const HostPlatform*>(platform), 2, argv),
                  kStayResident);
        return loggedLine;
    }

    void* handle_ = nullptr;
    ModuleEntry entry_ = nullptr;
    ServiceTable table_{};
};

// A host of version 1 has no bitmap: the frame answers from the slots such a host served,
// written out here as released (a slot taken out of ServedSlotsOfVersion1, or put into it,
// fails), and reads nothing past the record's four fields (a sanitizer build would see it on
// the heap).
TEST_F(OtherHosts, VersionOneHostIsTakenToServeTheSlotsOfVersionOne) {
    auto old = std::make_unique<HostPlatformOfVersion1>();
    old->version = 1;
    EXPECT_EQ(Serves(old.get()),
              "interface 1 serves 0 2 27 50 54 56 63 73 87 89 90 91 100 104 105 132 135 136 159 160 193");
}

// A newer host says what it serves, and the frame takes its word: a slot the frame has never
// heard of is served, one of version 1 that the host left out is not.
TEST_F(OtherHosts, NewerHostIsAskedThroughItsBitmap) {
    auto newer = std::make_unique<HostPlatform>();
    newer->version = kHostPlatformVersion + 1;
    for (const int slot : {SlotLog::kNumber, 200, 255}) newer->servedSlots[slot / 32] |= 1U << (slot % 32);
    EXPECT_EQ(Serves(newer.get()), "interface " + std::to_string(kHostPlatformVersion + 1) + " serves 135 200 255");
}

}  // namespace
