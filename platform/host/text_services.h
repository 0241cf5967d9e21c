// The host's arithmetic, character and memory services (slots 0, 2, 50, 73, 87-105), with the
// signatures of their slots. They touch nothing but their arguments. A null text or buffer is
// treated as absent: nothing is written, and a pointer result is null (or the destination).
#pragma once

#include <cstdint>

namespace host {

// Slot 0: a * b, kept to its low 32 bits (two's complement) instead of overflowing.
std::int32_t ServiceMultiply(std::int32_t a, std::int32_t b);
// Slot 2: a mod b (sign of a, as C's %); 0 when b is 0 and for INT32_MIN mod -1.
std::int32_t ServiceModulo(std::int32_t a, std::int32_t b);
// Slot 50: the character with its low byte upper-cased. Only a..z change (to A..Z); every
// other value, bytes 0x80 up included, comes back as passed.
std::int16_t ServiceUpperCase(std::int16_t character);
// Slot 73: the decimal value of text: leading blanks and tabs skipped, an optional + or -, then
// digits up to the first non-digit; the low 16 bits of the number. 0 without digits.
std::int16_t ServiceDecimalValue(const char* text);
// Slot 87: copies n bytes (none when n <= 0); overlapping areas are copied as by memmove.
void* ServiceCopyBytes(void* destination, const void* source, std::int16_t n);
// Slot 89: copies the text with its terminator.
char* ServiceCopyText(char* destination, const char* source);
// Slot 90: as strncpy: at most n characters of source, the rest of the n bytes filled with
// terminators; never writes beyond n bytes, so a source of n characters or more leaves no
// terminator within them.
char* ServiceCopyTextMax(char* destination, const char* source, std::int16_t n);
// Slot 91: appends source to the text in destination.
char* ServiceAppendText(char* destination, const char* source);
// Slot 100: the first place of the character (its low byte) in text, or null; the terminator
// is found for 0, as strchr does.
char* ServiceFindCharacter(const char* text, std::int16_t character);
// Slot 104: fills n bytes (none when n <= 0) with the low byte of value.
void* ServiceFillBytes(void* destination, std::int16_t value, std::int16_t n);
// Slot 105: the length of text; 0xFFFF for a text of 0xFFFF characters or more.
std::uint16_t ServiceTextLength(const char* text);

}  // namespace host
