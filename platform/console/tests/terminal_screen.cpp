/*
 * Plays the part of a terminal by turning a byte stream into a grid of cells. Feed sorts the
 * bytes: finished glyphs go to Print, line feeds to LineFeed and complete escape sequences to
 * Control, which hands colour changes to Sgr. These steps share the cursor, the scroll region, the
 * current look and the pending wrap, so the order of the bytes decides the result. Input that is
 * not understood is collected rather than thrown. LookOf stands apart and works out the look to
 * expect for a PC attribute.
 */
#include "terminal_screen.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace console::testing {
namespace {

// The result holds at least one value, because the last number is pushed after the loop even when
// there are no parameters: "" gives {0}, "5;" gives {5, 0}. Control relies on this when it reads
// values[0].
std::vector<int> Numbers(const std::string& parameters) {
    std::vector<int> values;
    int value = 0;
    bool any = false;
    for (char c : parameters) {
        if (c == ';') {
            values.push_back(any ? value : 0);
            value = 0;
            any = false;
        } else {
            value = value * 10 + (c - '0');
            any = true;
        }
    }
    values.push_back(any ? value : 0);
    return values;
}

// The length comes from the high bits of the first byte alone; what is neither ASCII nor a two or
// three byte lead counts as four.
int Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

}  // namespace

TerminalScreen::TerminalScreen(int width, int height)
    : width_(width),
      height_(height),
      cells_(static_cast<std::size_t>(width * height)),
      regionTop_(1),
      regionBottom_(height) {}

// Cells lie row after row, so on an 80 column screen row 2, column 3 is index (2 - 1) * 80 + 3 - 1
// = 82.
const TerminalCell& TerminalScreen::At(int row, int column) const {
    if (row < 1 || row > height_ || column < 1 || column > width_) {
        throw std::out_of_range("terminal cell");
    }
    return cells_[static_cast<std::size_t>((row - 1) * width_ + column - 1)];
}

std::string TerminalScreen::RowText(int row) const {
    std::string text;
    for (int column = 1; column <= width_; ++column) text += At(row, column).glyph;
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void TerminalScreen::Feed(std::string_view bytes) {
    for (char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        // Both partial strings outlive the call, so a sequence or a glyph may be split between two
        // feeds at any byte.
        if (!partialSequence_.empty()) {
            partialSequence_ += byte;
            if (partialSequence_.size() == 2 && byte != '[') {
                unsupported_.push_back(partialSequence_);
                partialSequence_.clear();
            } else if (partialSequence_.size() > 2 && c >= 0x40 && c <= 0x7E) {
                // Drops the two leading bytes and the final one: "\x1b[5;23r" has 7 bytes, which
                // leaves the 4 of "5;23".
                Control(byte, partialSequence_.substr(2, partialSequence_.size() - 3));
                partialSequence_.clear();
            }
            continue;
        }
        if (!partialGlyph_.empty()) {
            partialGlyph_ += byte;
            if (static_cast<int>(partialGlyph_.size()) ==
                Utf8Length(static_cast<unsigned char>(partialGlyph_[0]))) {
                Print(std::exchange(partialGlyph_, std::string()));
            }
            continue;
        }
        switch (c) {
            case 0x1B:
                partialSequence_ = "\x1b";
                break;
            case '\r':
                cursorColumn_ = 1;
                // After a full row the cursor still stands on that row, so dropping the wrap makes
                // "\r\n" go down one row, not two.
                pendingWrap_ = false;
                break;
            case '\n':
                LineFeed();
                break;
            case '\a':
                ++bells_;
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    unsupported_.push_back(std::string(1, byte));
                } else if (c >= 0x80) {
                    partialGlyph_ = std::string(1, byte);
                } else {
                    Print(std::string(1, byte));
                }
        }
    }
}

void TerminalScreen::Print(std::string glyph) {
    // A glyph in the last column leaves the cursor there, and only the next glyph wraps. Filling
    // the bottom right cell therefore does not scroll the screen by itself. The wrap must come
    // before the cell is looked up, since it moves the cursor.
    if (pendingWrap_) {
        cursorColumn_ = 1;
        LineFeed();
    }
    auto& cell = cells_[static_cast<std::size_t>((cursorRow_ - 1) * width_ + cursorColumn_ - 1)];
    cell.glyph = std::move(glyph);
    cell.look = look_;
    if (cursorColumn_ == width_) {
        pendingWrap_ = true;
    } else {
        ++cursorColumn_;
    }
}

void TerminalScreen::LineFeed() {
    pendingWrap_ = false;
    // Only the region's last row scrolls. With region 2-4 on 6 rows, a line feed on row 4 scrolls,
    // one on row 5 goes to row 6, and one on row 6 does nothing. The column is kept.
    if (cursorRow_ == regionBottom_) {
        ScrollUp(regionTop_, regionBottom_);
    } else if (cursorRow_ < height_) {
        ++cursorRow_;
    }
}

void TerminalScreen::ScrollUp(int top, int bottom) {
    // As an offset, row is the line below the one it is copied to: for 2-4, row 3 goes onto 2,
    // then 4 onto 3. Going downwards, each row is read before it is overwritten.
    for (int row = top; row < bottom; ++row) {
        std::copy_n(cells_.begin() + row * width_, width_, cells_.begin() + (row - 1) * width_);
    }
    TerminalCell blank;
    blank.look.background = look_.background;  // background colour erase
    std::fill_n(cells_.begin() + (bottom - 1) * width_, width_, blank);
}

void TerminalScreen::Control(char final, const std::string& parameters) {
    const std::vector<int> values = Numbers(parameters);
    const int first = values[0];
    TerminalCell blank;
    blank.look.background = look_.background;
    switch (final) {
        case 'H':
            // A zero or absent parameter means 1, and a position beyond the screen is clamped to
            // its edge.
            cursorRow_ = std::clamp(first == 0 ? 1 : first, 1, height_);
            cursorColumn_ =
                std::clamp(values.size() > 1 && values[1] > 0 ? values[1] : 1, 1, width_);
            pendingWrap_ = false;
            return;
        case 'G':
            cursorColumn_ = std::clamp(first == 0 ? 1 : first, 1, width_);
            pendingWrap_ = false;
            return;
        case 'm':
            Sgr(values);
            return;
        case 'r': {
            const int top = first == 0 ? 1 : first;
            const int bottom = values.size() > 1 && values[1] > 0 ? values[1] : height_;
            // As xterm and tmux do: a region must span two rows at least, or the sequence is
            // ignored, the cursor staying where it is.
            if (top >= bottom || bottom > height_) return;
            regionTop_ = top;
            regionBottom_ = bottom;
            // An accepted region sends the cursor to the top left of the screen, not of the
            // region, so a sender has to position it again.
            cursorRow_ = 1;
            cursorColumn_ = 1;
            pendingWrap_ = false;
            return;
        }
        case 'S':
            // Moves the cells of the region but not the cursor.
            for (int i = 0; i < std::max(first, 1); ++i) ScrollUp(regionTop_, regionBottom_);
            return;
        case 'J':
            // Only the erase of the whole screen is known; it leaves the cursor where it is.
            if (first == 2) {
                std::fill(cells_.begin(), cells_.end(), blank);
                return;
            }
            break;
        case 'K':
            if (first == 0) {
                std::fill(cells_.begin() + (cursorRow_ - 1) * width_ + cursorColumn_ - 1,
                          cells_.begin() + cursorRow_ * width_, blank);
                return;
            }
            break;
        default:
            break;
    }
    // Reached by unknown final bytes and by J or K with another parameter; the handled cases have
    // returned.
    unsupported_.push_back("\x1b[" + parameters + final);
}

void TerminalScreen::Sgr(const std::vector<int>& values) {
    // Values apply from left to right, so "0;92" first resets the look and then sets foreground 92
    // - 90 + 8 = 10.
    for (int value : values) {
        if (value == 0) {
            look_ = TerminalLook{};
        } else if (value == 5) {
            look_.blink = true;
        } else if (value == 25) {
            look_.blink = false;
        } else if (value >= 30 && value <= 37) {
            look_.foreground = value - 30;
        } else if (value == 39) {
            look_.foreground = -1;
        } else if (value >= 40 && value <= 47) {
            look_.background = value - 40;
        } else if (value == 49) {
            look_.background = -1;
        } else if (value >= 90 && value <= 97) {
            look_.foreground = value - 90 + 8;
        } else {
            unsupported_.push_back("SGR " + std::to_string(value));
        }
    }
}

TerminalLook LookOf(std::uint8_t attribute, std::uint8_t normalAttribute, bool colour) {
    // The ANSI number of a PC colour, written out here independently of the renderer's table.
    static constexpr int kAnsiOfPc[8] = {0 /*black*/, 4 /*blue*/,    2 /*green*/, 6 /*cyan*/,
                                         1 /*red*/,   5 /*magenta*/, 3 /*brown*/, 7 /*grey*/};
    TerminalLook look;
    // Set before the colour check, because blink is kept when colours are off.
    look.blink = (attribute & 0x80) != 0;
    if (!colour) return look;
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    // Foreground and background are compared separately, and a match stays at the terminal's
    // default, -1. With normal attribute 7, 0x4E gives foreground 3 + 8 = 11 and background 1,
    // while 0x0A gives foreground 10 and keeps the default background.
    if (foreground != (normalAttribute & 0x0F)) {
        look.foreground = kAnsiOfPc[foreground & 7] + (foreground >= 8 ? 8 : 0);
    }
    if (background != ((normalAttribute >> 4) & 0x07)) look.background = kAnsiOfPc[background];
    return look;
}

}  // namespace console::testing
