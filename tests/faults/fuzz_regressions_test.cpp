// Every saved fuzz input (the seed corpus, and each input that once made a harness fail) fed
// to its harness as the fuzzer feeds it. A harness aborts on a broken property, and the
// sanitizer build catches the memory and undefined-behaviour faults the fuzzer looks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harness/fuzz_entries.h"

namespace {

namespace fs = std::filesystem;

struct Harness {
    const char* target;
    int (*entry)(const std::uint8_t*, std::size_t);
};

std::vector<fs::path> SavedInputs(const std::string& target) {
    std::vector<fs::path> inputs;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path directory = fs::path(FUZZ_SOURCE_DIR) / kind / target;
        if (!fs::is_directory(directory)) continue;
        for (const auto& entry : fs::directory_iterator(directory)) {
            if (entry.is_regular_file()) inputs.push_back(entry.path());
        }
    }
    return inputs;
}

void PrintTo(const Harness& h, std::ostream* out) { *out << h.target; }

class FuzzRegressions : public ::testing::TestWithParam<Harness> {};

TEST_P(FuzzRegressions, EverySavedInputKeepsTheHarnessPropertiesIntact) {
    const auto inputs = SavedInputs(GetParam().target);
    ASSERT_FALSE(inputs.empty()) << "no saved inputs for " << GetParam().target;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        std::ifstream in(input, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        EXPECT_EQ(GetParam().entry(bytes.data(), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Harnesses, FuzzRegressions,
    ::testing::Values(Harness{"listfile_reader", fuzz::FuzzListfileReader},
                      Harness{"dos_wildcard", fuzz::FuzzDosWildcard},
                      Harness{"name_resolver", fuzz::FuzzNameResolver},
                      Harness{"minutes_parser", fuzz::FuzzMinutesParser},
                      Harness{"sanitise_name", fuzz::FuzzSanitiseName},
                      Harness{"log_format", fuzz::FuzzLogFormat},
                      Harness{"ini_config", fuzz::FuzzIniConfig}),
    [](const auto& entry) { return std::string(entry.param.target); });

}  // namespace
