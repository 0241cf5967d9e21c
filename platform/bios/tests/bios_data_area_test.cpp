/*
 * Checks the ring through its stored words as well as through its results: tests place head and
 * tail with SetWord, store or read keystrokes, then look at the cells and offsets. Further tests
 * cover the address mapping and the interrupt flag, including writes made through mapped pointers
 * as a module makes them. The last test runs a producer thread against a thread that both stuffs
 * and reads, and compares what was accepted with what came out.
 */
#include "platform/bios/bios_data_area.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using bios::DataArea;

// Takes the flag anew for each keystroke and stops at the first empty result, which a head or tail
// outside the cells also gives.
std::vector<std::uint16_t> Drain(DataArea& area) {
    std::vector<std::uint16_t> words;
    while (auto word = area.ReadKeystroke()) words.push_back(*word);
    return words;
}

TEST(BiosDataArea, StartsWithAnEmptyRingAtItsStandardPlace) {
    DataArea area;
    EXPECT_EQ(area.Word(bios::kKeyboardHead), 0x1E);
    EXPECT_EQ(area.Word(bios::kKeyboardTail), 0x1E);
    EXPECT_EQ(area.Word(bios::kRingStartWord), 0x1E);
    EXPECT_EQ(area.Word(bios::kRingEndWord), 0x3E);
    EXPECT_FALSE(area.ReadKeystroke().has_value());
}

TEST(BiosDataArea, ReadsKeystrokesInTheOrderTheyWereStored) {
    DataArea area;
    ASSERT_TRUE(area.StoreKeystroke(0x1E61));
    ASSERT_TRUE(area.StoreKeystroke(0x1C0D));
    EXPECT_EQ(area.Word(0x1E), 0x1E61);
    EXPECT_EQ(area.Word(0x20), 0x1C0D);
    EXPECT_EQ(area.Word(bios::kKeyboardTail), 0x22);
    EXPECT_EQ(Drain(area), (std::vector<std::uint16_t>{0x1E61, 0x1C0D}));
    EXPECT_EQ(area.Word(bios::kKeyboardHead), 0x22);
}

// Head and tail start together on the last cell, so the first store moves the tail from 0x3C to
// 0x1E and the second to 0x20. Draining takes the head along the same path.
TEST(BiosDataArea, TailAndHeadWrapFromTheLastCellToTheFirst) {
    DataArea area;
    area.SetWord(bios::kKeyboardHead, 0x3C);
    area.SetWord(bios::kKeyboardTail, 0x3C);
    ASSERT_TRUE(area.StoreKeystroke(0x1C0D));
    EXPECT_EQ(area.Word(0x3C), 0x1C0D);
    EXPECT_EQ(area.Word(bios::kKeyboardTail), 0x1E);
    ASSERT_TRUE(area.StoreKeystroke(0x3062));
    EXPECT_EQ(area.Word(0x1E), 0x3062);
    EXPECT_EQ(area.Word(bios::kKeyboardTail), 0x20);
    EXPECT_EQ(Drain(area), (std::vector<std::uint16_t>{0x1C0D, 0x3062}));
    EXPECT_EQ(area.Word(bios::kKeyboardHead), 0x20);
}

// Starting at 0x30, fifteen stores fill 0x30 to 0x3C and then 0x1E to 0x2C. The tail rests at
// 0x2E, and one more step would bring it to the head at 0x30.
TEST(BiosDataArea, FullRingDropsTheNewKeystrokeAndKeepsEveryOther) {
    DataArea area;
    area.SetWord(bios::kKeyboardHead, 0x30);
    area.SetWord(bios::kKeyboardTail, 0x30);
    std::vector<std::uint16_t> stored;
    for (std::uint16_t i = 0; i < 15; ++i) {
        ASSERT_TRUE(area.StoreKeystroke(static_cast<std::uint16_t>(0x0200 + i)));
        stored.push_back(static_cast<std::uint16_t>(0x0200 + i));
    }
    // Comparing the whole area shows that the refused store changed neither the free cell at the
    // tail nor any offset word.
    std::uint8_t before[bios::kDataAreaSize];
    std::memcpy(before, area.Bytes(), sizeof before);
    const auto dropped = area.StoreKeystroke(0x1C0D);
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.Error(), bios::KeystrokeDropped::ringFull);
    EXPECT_EQ(std::memcmp(before, area.Bytes(), sizeof before), 0);
    EXPECT_EQ(Drain(area), stored);
}

// Head 0x40 differs from tail 0x1E, so the empty check alone would let the read through; the cell
// check stops it. The head is then put back so that the odd tail is the only reason for the
// refused store.
TEST(BiosDataArea, ReadLeavesARingWithAPointerOutsideItsCellsAlone) {
    DataArea area;
    area.SetWord(bios::kKeyboardHead, 0x40);
    EXPECT_FALSE(area.ReadKeystroke().has_value());
    EXPECT_EQ(area.Word(bios::kKeyboardHead), 0x40);
    area.SetWord(bios::kKeyboardHead, 0x1E);
    area.SetWord(bios::kKeyboardTail, 0x1F);
    const auto dropped = area.StoreKeystroke(0x1C0D);
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.Error(), bios::KeystrokeDropped::tailOutsideRing);
    EXPECT_EQ(area.Word(bios::kKeyboardTail), 0x1F);
}

// Different segment and offset pairs can name the same byte: 0x30:0x11C is 0x300 + 0x11C = 0x41C,
// the same as 0x40:0x1C. The null cases include both neighbours of the area, 0x3FF and 0x500, and
// 0xFFFF:0x10, which gives 0x100000.
TEST(BiosDataArea, MapsRealModeAddressesOfTheAreaOnly) {
    DataArea area;
    std::uint8_t* base = area.Bytes();
    struct Case {
        std::uint16_t segment, offset;
        std::ptrdiff_t expected;  // -1: null
    } cases[] = {
        {0x40, 0x00, 0x00}, {0x40, 0x1C, 0x1C}, {0x40, 0xFF, 0xFF}, {0x40, 0x100, -1},
        {0x00, 0x41A, 0x1A}, {0x30, 0x11C, 0x1C}, {0x00, 0x3FF, -1}, {0x50, 0x00, -1},
        {0xFFFF, 0x10, -1},
    };
    for (const Case& c : cases) {
        void* mapped = area.MapRealModeAddress(c.segment, c.offset);
        if (c.expected < 0) {
            EXPECT_EQ(mapped, nullptr) << std::hex << c.segment << ":" << c.offset;
        } else {
            EXPECT_EQ(mapped, base + c.expected) << std::hex << c.segment << ":" << c.offset;
        }
    }
}

// The cell is filled before the tail moves, both under the flag. Native 16-bit writes match the
// byte order that Word expects on a little-endian host.
TEST(BiosDataArea, AModuleStoreThroughTheMappedTailIsReadBack) {
    DataArea area;
    area.DisableInterrupts();
    auto* tail = static_cast<std::uint16_t*>(area.MapRealModeAddress(0x40, 0x1C));
    auto* cell = static_cast<std::uint16_t*>(area.MapRealModeAddress(0x40, *tail));
    *cell = 0x1C0D;
    *tail = bios::NextRingOffset(*tail);
    area.EnableInterrupts();
    EXPECT_EQ(Drain(area), (std::vector<std::uint16_t>{0x1C0D}));
}

// The store inside the hold finds this thread as owner, so it neither locks nor releases the flag.
// If one enable were not enough, the other thread would block in its store and the join would not
// return.
TEST(BiosDataArea, FlagTakenTwiceOnOneThreadIsReleasedByOneEnable) {
    DataArea area;
    area.DisableInterrupts();
    area.DisableInterrupts();
    EXPECT_TRUE(area.StoreKeystroke(0x1C0D));  // the holder itself may still store
    area.EnableInterrupts();
    std::thread other([&] { EXPECT_TRUE(area.StoreKeystroke(0x3062)); });
    other.join();
    EXPECT_EQ(Drain(area), (std::vector<std::uint16_t>{0x1C0D, 0x3062}));
}

// A producer types keystrokes while a reader takes them and, under the flag, also stuffs its own
// through the mapped tail: every keystroke the producer got stored and every stuffed one arrives,
// each stream in its own order, and the tail never leaves the ring.
TEST(BiosDataArea, ProducerAndFlaggedStufferLoseNothing) {
    DataArea area;
    constexpr int kTyped = 20000;
    std::vector<std::uint16_t> typedStored;
    std::thread producer([&] {
        for (int i = 0; i < kTyped; ++i) {
            // The low byte runs from 0 to 199, so typed words stay within 0x0100 to 0x01C7 and can
            // never be mistaken for the stuffed 0x1C0D.
            const auto word = static_cast<std::uint16_t>(0x0100 | (i % 200));
            // Keystrokes refused by a full ring are left out, so the final comparison covers
            // accepted ones only.
            if (area.StoreKeystroke(word)) typedStored.push_back(word);
        }
    });
    std::vector<std::uint16_t> typedRead;
    int stuffedStored = 0, stuffedRead = 0;
    bool tailLeftRing = false;
    auto takeAll = [&] {
        while (auto word = area.ReadKeystroke()) {
            if (*word == 0x1C0D) ++stuffedRead; else typedRead.push_back(*word);
        }
    };
    for (int i = 0; i < kTyped / 4; ++i) {
        area.DisableInterrupts();
        auto* tail = static_cast<std::uint16_t*>(area.MapRealModeAddress(0x40, 0x1C));
        const std::uint16_t next = bios::NextRingOffset(*tail);
        // The flag is held from reading the tail to moving it; otherwise the producer could store
        // into the same cell in between. A full ring skips the stuffing and the count.
        if (next != area.Word(bios::kKeyboardHead)) {
            *static_cast<std::uint16_t*>(area.MapRealModeAddress(0x40, *tail)) = 0x1C0D;
            *tail = next;
            ++stuffedStored;
        }
        if (*tail < bios::kRingFirstCell || *tail > bios::kRingLastCell) tailLeftRing = true;
        area.EnableInterrupts();
        // Draining only every third round lets keystrokes pile up between reads. It happens after
        // the flag is released, and each read takes the flag for itself, so the producer can store
        // between two reads.
        if (i % 3 == 0) takeAll();
    }
    // The join must come before the last drain and before typedStored is read, since the producer
    // may still be adding to both. The last round, i = 4999, does not drain, so its leftovers are
    // collected here.
    producer.join();
    takeAll();
    EXPECT_FALSE(tailLeftRing);
    EXPECT_EQ(stuffedRead, stuffedStored);
    EXPECT_GT(stuffedStored, 0);
    EXPECT_EQ(typedRead, typedStored);
}

}  // namespace
