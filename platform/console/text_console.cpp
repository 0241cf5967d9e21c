/*
 * Keeps a character screen in memory and turns a stream of bytes into cell changes, cursor moves
 * and scrolls, telling the observer about them when one is set. Write stores runs of shown bytes
 * itself and hands the rest to Put, which deals with control bytes and the wrap at the window's
 * right edge; a line feed or a wrap on the bottom row goes through ScrollWindow. Positions are
 * 1-based screen coordinates, and rowSlots_ says where a row's cells lie, so cells are reached
 * through CellAt or At. The cursor stays inside the window, which CellAt relies on because it
 * checks nothing.
 */
#include "platform/console/text_console.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace console {
namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kCarriageReturn = '\r';
constexpr std::uint8_t kLineFeed = '\n';
constexpr std::uint8_t kBell = '\a';
constexpr std::uint8_t kBackspace = '\b';

// The bytes that act instead of showing.
bool IsControl(std::uint8_t byte) {
    return byte == kCarriageReturn || byte == kLineFeed || byte == kBell || byte == kBackspace;
}

int CheckedDimension(int value) {
    if (value < 1) throw std::invalid_argument("a console needs at least one row and column");
    return value;
}

}  // namespace

// Members initialise in the order the header declares them, so both dimensions are checked before
// window_ and the cell count use them, and normalAttribute_ is ready when attribute_ copies it. A
// start attribute of 0x87 gives 0x07.
TextConsole::TextConsole(int width, int height, std::uint8_t startAttribute)
    : width_(CheckedDimension(width)),
      height_(CheckedDimension(height)),
      normalAttribute_(static_cast<std::uint8_t>(startAttribute & ~kBlinkBit)),
      attribute_(normalAttribute_),
      window_{1, 1, width_, height_} {
    cells_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                  Cell{kBlank, normalAttribute_});
    rowSlots_.resize(static_cast<std::size_t>(height_));
    // Screen row r starts in slot r - 1. Scrolling only rotates the slots, so they stay a
    // permutation and no two rows share cells.
    std::iota(rowSlots_.begin(), rowSlots_.end(), 0);
}

void TextConsole::Write(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // A run of shown bytes that ends before the window's last column goes in at once: one
        // change of cells and one cursor move for the observer. Control bytes, and the byte in
        // the last column (which wraps), go one at a time.
        const int room = window_.right - cursor_.column;
        // With the cursor in column 78 of a window ending at 80, room is 2: the run fills at most
        // 78 and 79, and the byte for column 80 finds room 0 and goes through Put.
        std::size_t run = 0;
        while (at + run < bytes.size() && static_cast<int>(run) < room &&
               !IsControl(static_cast<std::uint8_t>(bytes[at + run]))) {
            ++run;
        }
        if (run == 0) {
            Put(static_cast<std::uint8_t>(bytes[at]));
            ++at;
            continue;
        }
        // One pointer serves the whole run because a row's cells are contiguous in cells_,
        // whichever slot the row has.
        Cell* cells = &CellAt(cursor_.row, cursor_.column);
        for (std::size_t i = 0; i < run; ++i) {
            cells[i] = Cell{static_cast<std::uint8_t>(bytes[at + i]), attribute_};
        }
        // Reported before the move, while cursor_ still marks the start of the run.
        if (observer_) observer_->CellsWritten(cursor_.row, cursor_.column, static_cast<int>(run));
        MoveTo({cursor_.row, cursor_.column + static_cast<int>(run)}, false);
        at += run;
    }
}

void TextConsole::WriteWith(std::string_view text, std::string_view s) {
    std::size_t start = 0;
    // The search resumes in text behind the marker, so a "%s" inside s is written as it stands and
    // not replaced again.
    for (std::size_t at = text.find("%s"); at != std::string_view::npos;
         at = text.find("%s", start)) {
        Write(text.substr(start, at - start));
        Write(s);
        start = at + 2;
    }
    Write(text.substr(start));
}

void TextConsole::Put(std::uint8_t byte) {
    switch (byte) {
        case kCarriageReturn:
            MoveTo({cursor_.row, window_.left}, false);
            return;
        case kLineFeed:
            LineFeed();
            return;
        case kBell:
            ++bellCount_;
            if (observer_) observer_->BellRang();
            return;
        case kBackspace:
            // Only the cursor moves; the cell keeps its character. At the window's left edge
            // nothing happens.
            if (cursor_.column > window_.left) MoveTo({cursor_.row, cursor_.column - 1}, false);
            return;
        default:
            break;
    }
    CellAt(cursor_.row, cursor_.column) = Cell{byte, attribute_};
    if (observer_) observer_->CellsWritten(cursor_.row, cursor_.column, 1);
    if (cursor_.column < window_.right) {
        MoveTo({cursor_.row, cursor_.column + 1}, false);
        return;
    }
    // Past the window's last column: the next row's first column, scrolling at the bottom.
    const ScreenPosition from = cursor_;
    if (cursor_.row == window_.bottom) ScrollWindow();
    const int row = std::min(cursor_.row + 1, window_.bottom);
    // After a scroll the row stays at the bottom, since row + 1 would lie below the window. In a
    // window one column wide that can be the same cell, and then no move is reported.
    cursor_ = {row, window_.left};
    if (observer_ && !(from == cursor_)) observer_->CursorMoved(from, cursor_, true);
}

void TextConsole::LineFeed() {
    if (cursor_.row == window_.bottom) {
        ScrollWindow();
    } else {
        // The column is kept; returning to the left edge takes a carriage return.
        MoveTo({cursor_.row + 1, cursor_.column}, true);
    }
    if (observer_) observer_->LineEnded();
}

void TextConsole::ScrollWindow() {
    if (window_.Width() == width_) {
        // Whole rows: the window's top row becomes its bottom one, and the others move up.
        const auto first = rowSlots_.begin() + (window_.top - 1);
        // For a window over rows 1 to 3, slots 0, 1, 2 become 1, 2, 0. The bottom row then holds
        // the old top row's cells until the fill below blanks them.
        std::rotate(first, first + 1, rowSlots_.begin() + window_.bottom);
    } else {
        // A narrower window shares its rows with cells outside it, so the cells themselves are
        // copied. Going from the top down reads each row before it is overwritten.
        for (int row = window_.top; row < window_.bottom; ++row) {
            std::copy_n(&CellAt(row + 1, window_.left), window_.Width(),
                        &CellAt(row, window_.left));
        }
    }
    // The new row takes the current attribute, not the normal one. In a window of one row this
    // fill is the whole scroll.
    std::fill_n(&CellAt(window_.bottom, window_.left), window_.Width(), Cell{kBlank, attribute_});
    if (observer_) observer_->WindowScrolled(window_, attribute_);
}

void TextConsole::ClearWindow() {
    for (int row = window_.top; row <= window_.bottom; ++row) {
        std::fill_n(&CellAt(row, window_.left), window_.Width(), Cell{kBlank, attribute_});
    }
    if (observer_) observer_->WindowCleared(window_, attribute_);
    MoveTo({window_.top, window_.left}, false);
}

bool TextConsole::SetWindow(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > width_ || bottom > height_ || right < left || bottom < top) {
        return false;
    }
    window_ = {left, top, right, bottom};
    MoveTo({top, left}, false);
    return true;
}

bool TextConsole::MoveCursor(int column, int row) {
    if (column < 1 || row < 1 || column > window_.Width() || row > window_.Height()) {
        return false;
    }
    // Window coordinates become screen ones: in a window whose top is 5, row 1 is screen row 5.
    MoveTo({window_.top + row - 1, window_.left + column - 1}, false);
    return true;
}

void TextConsole::MoveTo(ScreenPosition to, bool byLineMotion) {
    // A move to the same place is not reported to the observer.
    if (to == cursor_) return;
    const ScreenPosition from = cursor_;
    cursor_ = to;
    if (observer_) observer_->CursorMoved(from, to, byLineMotion);
}

const Cell& TextConsole::At(int row, int column) const {
    if (row < 1 || row > height_ || column < 1 || column > width_) {
        throw std::out_of_range("cell outside the screen");
    }
    return cells_[static_cast<std::size_t>(rowSlots_[static_cast<std::size_t>(row - 1)]) *
                      static_cast<std::size_t>(width_) +
                  static_cast<std::size_t>(column - 1)];
}

std::span<const Cell> TextConsole::RowCells(int row) const {
    return {&At(row, 1), static_cast<std::size_t>(width_)};
}

std::string TextConsole::RowText(int row) const {
    const auto cells = RowCells(row);
    // Only the character counts as blank, so trailing spaces in a coloured attribute are dropped
    // too; an all-blank row gives an empty string.
    std::size_t length = cells.size();
    while (length > 0 && cells[length - 1].character == kBlank) --length;
    std::string text(length, ' ');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(cells[i].character);
    return text;
}

Cell& TextConsole::CellAt(int row, int column) {
    // Only called for the cursor and the window, which stay on the screen.
    return cells_[static_cast<std::size_t>(rowSlots_[static_cast<std::size_t>(row - 1)]) *
                      static_cast<std::size_t>(width_) +
                  static_cast<std::size_t>(column - 1)];
}

}  // namespace console
