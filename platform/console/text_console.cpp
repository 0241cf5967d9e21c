#include "platform/console/text_console.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace console {
namespace {

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kCarriageReturn = '\r';
constexpr std::uint8_t kLineFeed = '\n';
constexpr std::uint8_t kBell = '\a';
constexpr std::uint8_t kBackspace = '\b';

// The bytes that act instead of showing, as a bit each: all lie below 20h.
constexpr std::uint32_t kControlBits = (1u << kCarriageReturn) | (1u << kLineFeed) |
                                       (1u << kBell) | (1u << kBackspace);

bool IsControl(std::uint8_t byte) { return byte < 32 && ((kControlBits >> byte) & 1u) != 0; }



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

// Defined first: each character written passes here.
inline Cell& TextConsole::CellAt(int row, int column) {
    // Only called for the cursor and the window, which stay on the screen.
    return cells_[static_cast<std::size_t>(rowSlots_[static_cast<std::size_t>(row - 1)]) *
                      static_cast<std::size_t>(width_) +
                  static_cast<std::size_t>(column - 1)];
}

inline void TextConsole::MoveTo(ScreenPosition to, bool byLineMotion) {
    const ScreenPosition from = cursor_;
    cursor_ = to;
    if (observer_ && from.row != to.row) observer_->CursorMoved(from, to, byLineMotion);
}

inline int TextConsole::PutRun(const char* bytes, int most) {
    // Through locals: a store into a cell could otherwise be taken to change the console's own
    // fields, and each byte would read them again.
    Cell* const cells = &CellAt(cursor_.row, cursor_.column);
    const std::uint8_t attribute = attribute_;
    int run = 0;
#if defined(__SSE2__)
    // Eight bytes at a time while none lies below 20h (where the control bytes are): each byte
    // paired with the attribute into a cell. The last few go as the eight (or, in a run of four
    // to seven, the two fours) that end the run, overlapping cells already put: a result line's
    // short texts take one or two steps, not a byte each.
    {
        const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
        const __m128i lowest = _mm_set1_epi8(0x1F);
        // Unsigned "below 20h": the byte equals its minimum with 1Fh only then.
        const auto anyBelowBlank = [lowest](__m128i eight) {
            const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(eight, lowest), eight);
            return (_mm_movemask_epi8(below) & 0xFF) != 0;
        };
        const auto eightAt = [bytes](int at) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
        };
        const auto put = [cells, attributes](int at, __m128i eight) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + at),
                             _mm_unpacklo_epi8(eight, attributes));
        };
        if (most >= 8) {
            for (; run + 8 <= most; run += 8) {
                const __m128i eight = eightAt(run);
                if (anyBelowBlank(eight)) break;
                put(run, eight);
            }
            if (run < most && run + 8 > most) {
                const __m128i last = eightAt(most - 8);
                if (!anyBelowBlank(last)) {
                    put(most - 8, last);
                    return most;
                }
            }
        } else if (most >= 4) {
            std::uint32_t first;
            std::uint32_t last;
            std::memcpy(&first, bytes, sizeof first);
            std::memcpy(&last, bytes + most - 4, sizeof last);
            const __m128i both = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(first)),
                                                    _mm_cvtsi32_si128(static_cast<int>(last)));
            if (!anyBelowBlank(both)) {
                const __m128i paired = _mm_unpacklo_epi8(both, attributes);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(cells), paired);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(cells + most - 4),
                                 _mm_unpackhi_epi64(paired, paired));
                return most;
            }
        }
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
        // Four bytes at a time while none of them lies below 20h (where the control bytes are):
        // each byte spread to the low half of a cell, the attribute put in the high halves.
        const std::uint64_t attributes = std::uint64_t{attribute} * 0x0100010001000100u;
        while (run + 4 <= most) {
            std::uint32_t four;
            std::memcpy(&four, bytes + run, sizeof four);
            if (((four - 0x20202020u) & ~four & 0x80808080u) != 0) break;
            std::uint64_t spread = four;
            spread = (spread | spread << 16) & 0x0000FFFF0000FFFFu;
            spread = (spread | spread << 8) & 0x00FF00FF00FF00FFu;
            spread |= attributes;
            std::memcpy(cells + run, &spread, sizeof spread);
            run += 4;
        }
    }
#endif
    for (; run < most; ++run) {
        const auto byte = static_cast<std::uint8_t>(bytes[run]);
        if (IsControl(byte)) break;
        cells[run] = Cell{byte, attribute};
    }
    return run;
}

inline void TextConsole::Written(int run) {
    // The run ends before the window's last column: the cursor stays on its row.
    if (observer_) observer_->CellsWritten(cursor_.row, cursor_.column, run);
    cursor_.column += run;
}

inline void TextConsole::Act(std::uint8_t control) {
    switch (control) {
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
            if (cursor_.column > window_.left) MoveTo({cursor_.row, cursor_.column - 1}, false);
            return;
        default:
            return;
    }
}

void TextConsole::Write(std::string_view bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end) {
        // A run of shown bytes that ends before the window's last column goes in at once: one
        // change of cells for the observer. Control bytes, and the byte in the last column
        // (which wraps), go one at a time.
        if (IsControl(static_cast<std::uint8_t>(*at))) {
            Act(static_cast<std::uint8_t>(*at++));
            continue;
        }
        const std::ptrdiff_t left = end - at;
        const int room = window_.right - cursor_.column;
        const int most = left < room ? static_cast<int>(left) : room;
        const int run = PutRun(at, most);
        if (run == 0) {
            PutInLastColumn(static_cast<std::uint8_t>(*at++));
            continue;
        }
        Written(run);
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

void TextConsole::PutInLastColumn(std::uint8_t byte) {
    CellAt(cursor_.row, cursor_.column) = Cell{byte, attribute_};
    if (observer_) observer_->CellsWritten(cursor_.row, cursor_.column, 1);
    // Past the window's last column: the next row's first column, scrolling at the bottom.
    if (cursor_.row == window_.bottom) ScrollWindow();
    MoveTo({std::min(cursor_.row + 1, window_.bottom), window_.left}, true);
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
    if (observer_) observer_->WindowChanging(window_, true);
    if (window_.Width() == width_) {
        // Whole rows: the window's top row becomes its bottom one, and the others move up.
        // (One memmove: a scroll comes with nearly every line the program writes.)
        int* const first = rowSlots_.data() + (window_.top - 1);
        const int topSlot = first[0];
        const auto moved = static_cast<std::size_t>(window_.bottom - window_.top);
        std::memmove(first, first + 1, moved * sizeof(int));
        first[moved] = topSlot;
    } else {
        for (int row = window_.top; row < window_.bottom; ++row) {
            std::copy_n(&CellAt(row + 1, window_.left), window_.Width(),
                        &CellAt(row, window_.left));
        }
    }
    FillBlank(&CellAt(window_.bottom, window_.left), window_.Width());
    if (observer_) observer_->WindowScrolled(window_, attribute_);
}

void TextConsole::FillBlank(Cell* cells, int count) {
    // From a row of blanks kept for the attribute last filled with: one copy.
    if (blankRowAttribute_ != attribute_ || blankRow_.empty()) {
        blankRow_.assign(static_cast<std::size_t>(width_), Cell{kBlank, attribute_});
        blankRowAttribute_ = attribute_;
    }
    std::memcpy(cells, blankRow_.data(), static_cast<std::size_t>(count) * sizeof(Cell));
}

void TextConsole::ClearWindow() {
    if (observer_) observer_->WindowChanging(window_, false);
    for (int row = window_.top; row <= window_.bottom; ++row) {
        FillBlank(&CellAt(row, window_.left), window_.Width());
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


void TextConsole::OffScreen() { throw std::out_of_range("cell outside the screen"); }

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


}  // namespace console
