// Waits for what another process brings about (a file it writes, a state it reaches), looking
// every 2 ms.
#pragma once

#include <chrono>
#include <thread>

namespace bbs_test {

// True once condition() holds; false when it did not within limit.
template <typename Condition>
bool Await(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace bbs_test
