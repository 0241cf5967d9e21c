#include "tests/netfs/board_rounds.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/vok_result_lines.h"

namespace netfs_test {

const std::string kVokOkLine = bbs_test::VokResultLine(bbs_test::kVokOk, kTmp);

int FromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool Exists(const std::filesystem::path& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string MachineName(int machine) { return "m" + std::to_string(machine + 1); }

}  // namespace netfs_test
