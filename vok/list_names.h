// The names that list mode takes from the listfile, one line (or piece of a line) at a time.
#pragma once

#include <cstdint>

// Reads the next listfile line into the name buffer. Returns 1 when a line was read and is
// acceptable; 0 at the end of the file, on a read error or for an unacceptable line, which
// includes any line holding a NUL byte (the name buffer then holds that line, or is untouched
// when nothing was read).
std::uint8_t ReadListLine();

// In list mode, ReadListLine(); otherwise 0 at once, reading nothing. A read error ends the
// program with the listfile error line and code 100 instead of returning.
std::uint8_t NextListName();
