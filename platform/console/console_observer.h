// How a renderer learns what changed in a text console, so that it can draw only that.
// Coordinates are 1-based screen rows and columns.
#pragma once

#include <cstdint>

namespace console {

struct ScreenPosition {
    int row;
    int column;
    friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
};

// A rectangle in 1-based screen coordinates, bounds included.
struct ScreenRect {
    int left;
    int top;
    int right;
    int bottom;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Each call comes after the console's cells and cursor have changed, but WindowChanging.
class ConsoleObserver {
public:
    virtual ~ConsoleObserver() = default;

    // The window's cells are about to change by a scroll (scroll) or a clear; WindowScrolled or
    // WindowCleared follows. The last moment to see them as they were.
    virtual void WindowChanging(const ScreenRect& /*window*/, bool /*scroll*/) {}

    // count cells from (row, column) on were written.
    virtual void CellsWritten(int row, int column, int count) = 0;
    // The window's rows moved up by one; its bottom row is blank in fillAttribute.
    virtual void WindowScrolled(const ScreenRect& window, std::uint8_t fillAttribute) = 0;
    // Every cell of the window is blank in fillAttribute.
    virtual void WindowCleared(const ScreenRect& window, std::uint8_t fillAttribute) = 0;
    // The cursor moved from one row to another. byLineMotion: it came by a line feed or a wrap
    // (not by a clear, a window change or a cursor move). A move within a row (past cells just
    // written, by a carriage return, a backspace or a cursor move) is not told: no renderer
    // draws the cursor between rows.
    virtual void CursorMoved(ScreenPosition from, ScreenPosition to, bool byLineMotion) = 0;
    // A line feed was handled (after any scroll and cursor move that it caused).
    virtual void LineEnded() = 0;
    virtual void BellRang() = 0;
};

}  // namespace console
