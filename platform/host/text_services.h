// The host's arithmetic, character and memory services (slots 0, 2, 50, 73, 87-105), declared
// with the signatures of their slots in plugin_abi.h, so a definition that differs does not
// compile. They touch nothing but their arguments. A null text or buffer is treated as absent:
// nothing is written, and a pointer result is null (or the destination).
#pragma once

#include <cstdint>

#include "platform/host/plugin_abi.h"

namespace host {

// Slot 0: a * b, kept to its low 32 bits (two's complement) instead of overflowing.
SlotMultiply::Signature ServiceMultiply;
// Slot 2: a mod b (sign of a, as C's %); 0 when b is 0 and for INT32_MIN mod -1.
SlotModulo::Signature ServiceModulo;
// Slot 50: the character with its low byte upper-cased. Only a..z change (to A..Z); every
// other value, bytes 0x80 up included, comes back as passed.
SlotUpperCase::Signature ServiceUpperCase;
// Slot 73: the decimal value of the digits that text begins with, up to the first non-digit;
// the low 16 bits of the number. 0 for a text that does not begin with a digit: no blank is
// skipped and no sign taken, so "-30", "+5" and "  7" are 0 (NODRIX reads 0 as its default).
SlotDecimalValue::Signature ServiceDecimalValue;
// Slot 87: copies n bytes (none when n <= 0); overlapping areas are copied as by memmove.
SlotCopyBytes::Signature ServiceCopyBytes;
// Slot 89: copies the text with its terminator.
SlotCopyText::Signature ServiceCopyText;
// Slot 90: as strncpy: at most n characters of source, the rest of the n bytes filled with
// terminators; never writes beyond n bytes, so a source of n characters or more leaves no
// terminator within them.
SlotCopyTextMax::Signature ServiceCopyTextMax;
// Slot 91: appends source to the text in destination.
SlotAppendText::Signature ServiceAppendText;
// Slot 100: the first place of the character (its low byte) in text, or null; the terminator
// is found for 0, as strchr does.
SlotFindCharacter::Signature ServiceFindCharacter;
// Slot 104: fills n bytes (none when n <= 0) with the low byte of value.
SlotFillBytes::Signature ServiceFillBytes;
// Slot 105: the length of text; 0xFFFF for a text of 0xFFFF characters or more.
SlotTextLength::Signature ServiceTextLength;

}  // namespace host
