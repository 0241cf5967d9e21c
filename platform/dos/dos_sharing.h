// DOS open modes: the access code and the sharing mode of 3Dh, and whether two opens of one
// file may coexist.
#pragma once

#include <cstdint>
#include <optional>

#include "dos_error.h"

namespace dos {

struct OpenMode {
    std::uint8_t access;   // 0 read, 1 write, 2 read/write
    std::uint8_t sharing;  // 00h compatibility, 10h deny all, 20h deny write, 30h deny read, 40h deny none
    bool Reads() const { return access != 1; }
    bool Writes() const { return access != 0; }
};

// Reads the mode byte of 3Dh: access in bits 0-2, sharing in bits 4-6, bit 7 (inheritance)
// ignored. Returns error 12 (invalid access code) for an access above 2, a sharing mode above
// 40h or bit 3 set; mode is untouched then.
ErrorCode DecodeOpenMode(std::uint8_t byte, OpenMode& mode);

// True when a file already open with `existing` may be opened again with `wanted`: neither
// asks for an access that the other denies. Compatibility mode counts as deny none.
bool SharingAllows(const OpenMode& existing, const OpenMode& wanted);

}  // namespace dos
