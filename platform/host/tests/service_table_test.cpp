#include "platform/host/service_table.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The table holds a service exactly in the slots that plugin_abi.h lists as served: a slot
// added to the list without a service, or a service put in a slot outside it, shows here.
TEST(ServiceTable, ServesExactlyTheListedSlots) {
    std::set<int> listed;
    ServedSlots::ForEach([&](int number) { listed.insert(number); });
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(ServedSlots::kCount));
    for (int number = 0; number < kServiceSlotCount; ++number) {
        EXPECT_EQ(host::SlotHasService(number), listed.count(number) == 1) << "slot " << number;
    }
}

}  // namespace
