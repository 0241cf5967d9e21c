// The 43-byte record that Find First and Find Next (4Eh/4Fh) fill at the disk transfer area.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// File attribute bits, as in a DOS directory entry.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

// Byte layout fixed by DOS: 21 bytes that DOS keeps for itself (here: the search that Find
// Next continues), then attribute at 21, time word at 22, date word at 24, size at 26 and the
// found name, 8.3 and zero-terminated, at 30.
#pragma pack(push, 1)
struct FindRecord {
    std::uint8_t reserved[21];
    std::uint8_t attribute;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t size;
    char name[13];
};
#pragma pack(pop)

static_assert(sizeof(FindRecord) == 43);
static_assert(offsetof(FindRecord, attribute) == 21);
static_assert(offsetof(FindRecord, time) == 22);
static_assert(offsetof(FindRecord, date) == 24);
static_assert(offsetof(FindRecord, size) == 26);
static_assert(offsetof(FindRecord, name) == 30);

}  // namespace dos
