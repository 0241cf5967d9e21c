// The module frame as a built module shows it: executed from the shell, and as the host's
// loader sees its symbols.
#include <dlfcn.h>

#include <gtest/gtest.h>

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

}  // namespace
