// The PC colour text console: a screen of cells {character, attribute}, the current and the
// normal attribute, the output window and the cursor. Renderers follow it through a
// ConsoleObserver; tests inspect it directly.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console_observer.h"

namespace console {

struct Cell {
    std::uint8_t character;
    std::uint8_t attribute;
    friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2, "a cell is its character and its attribute, as in video memory");

class TextConsole {
public:
    // A screen of width x height cells, all blank in the normal attribute. startAttribute is
    // the attribute of the cell under the cursor at start; the normal attribute is that with
    // the blink bit cleared. Throws std::invalid_argument when a dimension is below 1.
    TextConsole(int width, int height, std::uint8_t startAttribute);

    // One observer at a time; null detaches.
    void SetObserver(ConsoleObserver* observer) { observer_ = observer; }

    // Puts each byte as a teletype does: CR, LF, BEL and BS act, every other byte shows.
    void Write(std::string_view bytes);
    // As Write, with s in place of each "%s" in text.
    void WriteWith(std::string_view text, std::string_view s);

    void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }
    void RestoreNormalAttribute() { attribute_ = normalAttribute_; }
    // Blanks the window in the current attribute and puts the cursor at its top left corner.
    void ClearWindow();
    // Returns false, changing nothing, when the rectangle is empty or leaves the screen;
    // otherwise the window is set and the cursor goes to its top left corner.
    bool SetWindow(int left, int top, int right, int bottom);
    // column and row within the window, 1-based. Returns false, not moving, outside the window.
    bool MoveCursor(int column, int row);

    int Width() const { return width_; }
    int Height() const { return height_; }
    ScreenRect Window() const { return window_; }
    ScreenPosition Cursor() const { return cursor_; }
    // The cursor's row within the window (1 = its top row).
    int CursorRow() const { return cursor_.row - window_.top + 1; }
    std::uint8_t Attribute() const { return attribute_; }
    std::uint8_t NormalAttribute() const { return normalAttribute_; }
    int BellCount() const { return bellCount_; }

    // The cell at a 1-based screen position; throws std::out_of_range off the screen.
    const Cell& At(int row, int column) const {
        if (row < 1 || row > height_ || column < 1 || column > width_) OffScreen();
        return cells_[static_cast<std::size_t>(rowSlots_[static_cast<std::size_t>(row - 1)]) *
                          static_cast<std::size_t>(width_) +
                      static_cast<std::size_t>(column - 1)];
    }
    // The cells of a 1-based screen row, left to right; throws std::out_of_range off the screen.
    // (Inline, as At: the renderers take a row at nearly every line.)
    std::span<const Cell> RowCells(int row) const {
        return {&At(row, 1), static_cast<std::size_t>(width_)};
    }
    // The characters of a screen row with trailing blanks removed.
    std::string RowText(int row) const;

private:
    [[noreturn]] static void OffScreen();
    // Blanks count cells (at most a row) in the current attribute.
    void FillBlank(Cell* cells, int count);
    // Carries out a control byte (CR, LF, BEL or BS).
    void Act(std::uint8_t control);
    // Puts a shown byte in the window's last column, where the cursor is: it wraps.
    void PutInLastColumn(std::uint8_t byte);
    // Puts bytes from the cursor on, up to most of them or the first control byte; returns how
    // many were put.
    int PutRun(const char* bytes, int most);
    // run cells from the cursor on were written: tells the observer, moves the cursor past them.
    void Written(int run);
    void LineFeed();
    void ScrollWindow();
    void MoveTo(ScreenPosition to, bool byLineMotion);
    Cell& CellAt(int row, int column);

    int width_;
    int height_;
    std::vector<Cell> cells_;
    // Where each screen row's cells lie in cells_ (as a row number from 0): a window as wide as
    // the screen scrolls by moving these, not the cells.
    std::vector<int> rowSlots_;
    std::uint8_t normalAttribute_;
    std::uint8_t attribute_;
    ScreenRect window_;
    ScreenPosition cursor_{1, 1};
    int bellCount_ = 0;
    ConsoleObserver* observer_ = nullptr;
    // A row of blanks in blankRowAttribute_, the source of FillBlank.
    std::vector<Cell> blankRow_;
    std::uint8_t blankRowAttribute_ = 0;
};

}  // namespace console
