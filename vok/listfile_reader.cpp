#include "vok/listfile_reader.h"

#include <cstring>

namespace {

constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCtrlZ = 0x1A;

// Refills the block from the source. Returns 1 with at least one byte in the block, or 0 at the
// end of the source or on a read error (which sets failed).
std::uint8_t RefillBlock(ListfileReader& reader) {
    reader.blockPosition = 0;
    reader.blockLength = 0;
    if (reader.fromBytes) {
        std::size_t left = reader.bytesLength - reader.bytesTaken;
        if (left == 0) {
            return 0;
        }
        std::uint16_t count = left < kListBlockSize ? static_cast<std::uint16_t>(left)
                                                    : kListBlockSize;
        std::memcpy(reader.block, reader.bytes + reader.bytesTaken, count);
        reader.bytesTaken += count;
        reader.blockLength = count;
        return 1;
    }
    std::uint16_t got = 0;
    if (dos::ReadFile(reader.handle, reader.block, kListBlockSize, got) != dos::kSuccess) {
        reader.failed = 1;
        return 0;
    }
    if (got > kListBlockSize) {
        reader.failed = 1;
        return 0;
    }
    reader.blockLength = got;
    return got > 0 ? 1 : 0;
}

// Takes the next byte of the text. Returns 1 with it in byte, or 0 when the text has ended
// (end of the source, a Ctrl-Z, or a read error).
std::uint8_t NextTextByte(ListfileReader& reader, std::uint8_t& byte) {
    for (;;) {
        if (reader.ended || reader.failed) {
            return 0;
        }
        if (reader.blockPosition == reader.blockLength && !RefillBlock(reader)) {
            reader.ended = 1;
            return 0;
        }
        std::uint8_t next = reader.block[reader.blockPosition++];
        if (next == kCtrlZ) {
            reader.ended = 1;
            return 0;
        }
        if (next != kCarriageReturn) {
            byte = next;
            return 1;
        }
    }
}

}  // namespace

void StartReaderOnHandle(ListfileReader& reader, dos::Handle handle) {
    std::memset(&reader, 0, sizeof reader);
    reader.handle = handle;
}

void StartReaderOnBytes(ListfileReader& reader, const std::uint8_t* bytes, std::size_t length) {
    std::memset(&reader, 0, sizeof reader);
    reader.fromBytes = 1;
    reader.bytes = bytes;
    reader.bytesLength = bytes != nullptr ? length : 0;
}

std::uint16_t ReadListPiece(ListfileReader& reader, char* piece, std::uint16_t size) {
    if (piece == nullptr || size < 2) {
        return 0;
    }
    std::uint16_t limit = static_cast<std::uint16_t>(size - 1);
    if (limit > kListPieceLength) {
        limit = kListPieceLength;
    }
    // Gathered apart first, so that a read failing halfway leaves piece as it was.
    char gathered[kListPieceLength + 1];
    std::uint16_t count = 0;
    std::uint8_t byte = 0;
    while (count < limit && NextTextByte(reader, byte)) {
        gathered[count++] = static_cast<char>(byte);
        if (byte == kLineFeed) {
            break;
        }
    }
    if (count == 0 || reader.failed) {
        return 0;
    }
    std::memcpy(piece, gathered, count);
    piece[count] = '\0';
    return count;
}

std::uint8_t IsAcceptableLine(const char* line) {
    std::size_t length = std::strlen(line);
    for (std::size_t i = 0; i + 1 < length; ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c >= 0x80) {
            return 0;
        }
    }
    return 1;
}
