// The PC colour text console as the touch tool sees it: operations on the current console (the
// one that ConsoleSession installed), in the terms of the PC text mode. Coordinates are
// 1-based screen rows and columns unless said otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

// Writes each byte at the cursor in the current attribute. CR goes to the window's first
// column, LF one row down keeping the column, BEL sounds the bell, BS moves one column left
// (not past the window's first column); every other byte shows as its character. Past the
// window's last column the cursor wraps to the next row; below the last row the window scrolls
// up one row and the new row is blank in the current attribute.
void Write(const char* text);
// The same for the first length bytes of text (which may hold a NUL: it shows as a character).
void Write(const char* text, std::size_t length);

// As Write, with the string s put in place of each "%s" in text.
void WriteWith(const char* text, const char* s);

// Replaces the whole attribute byte (foreground, background and blink).
void SetAttribute(std::uint8_t attribute);

// Makes the normal attribute (the cell's under the cursor at start, blink cleared) current.
void RestoreNormalAttribute();

// Blanks every cell of the window in the current attribute; cursor to its top left corner.
void ClearWindow();

// The window's bottom row and its right column.
int WindowBottom();
int WindowRight();

// Sets the window and moves the cursor to its top left corner, returning true. Ignored, keeping
// the old window and returning false, when left or top is below 1, right exceeds the width,
// bottom the height, or the rectangle is empty.
bool SetWindow(int left, int top, int right, int bottom);

// The cursor's row and column within the window (1 = the window's top row, its left column).
int CursorRow();
int CursorColumn();

// Moves the cursor to column and row within the window (1-based, window-relative); a position
// outside the window is ignored.
void MoveCursor(int column, int row);

// Ends the program with the exit code: the screen is left as drawn, what the run has open is
// closed. Never returns.
[[noreturn]] void EndProgram(int exitCode);

}  // namespace console
