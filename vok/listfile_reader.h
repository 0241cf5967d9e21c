// Reading a listfile as DOS text: carriage returns are dropped, a Ctrl-Z ends the file, and a
// line comes in pieces of at most 127 characters. The bytes come from a DOS handle, or from a
// buffer in memory (for tests and fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_services.h"

// The longest piece of a line that one read gives.
inline constexpr std::uint16_t kListPieceLength = 127;
// How much is asked of DOS at once.
inline constexpr std::uint16_t kListBlockSize = 512;

struct ListfileReader {
    dos::Handle handle;
    std::uint8_t fromBytes;  // 1: the bytes below stand in for the handle
    const std::uint8_t* bytes;
    std::size_t bytesLength;
    std::size_t bytesTaken;
    std::uint8_t block[kListBlockSize];  // what the last read gave
    std::uint16_t blockLength;
    std::uint16_t blockPosition;
    std::uint8_t ended;   // end of file or Ctrl-Z reached: nothing more is read
    std::uint8_t failed;  // a read reported an error: nothing more is read
};

// Starts reader on an open DOS handle.
void StartReaderOnHandle(ListfileReader& reader, dos::Handle handle);

// Starts reader on length bytes at bytes, which must outlive the reading.
void StartReaderOnBytes(ListfileReader& reader, const std::uint8_t* bytes, std::size_t length);

// Reads the next piece of a line into piece: the characters up to and including the next line
// feed, but no more than 127 and no more than size - 1, then a terminator. Returns the count of
// characters (at least 1), or 0 when the end of the file came first or a read failed; piece is
// left untouched then.
std::uint16_t ReadListPiece(ListfileReader& reader, char* piece, std::uint16_t size);

// 1 when every character of line but its last lies in 20h to 7Fh (the last is exempt because
// it is normally the line feed); 0 when a control character or a byte of 80h or above stands
// before it.
std::uint8_t IsAcceptableLine(const char* line);
