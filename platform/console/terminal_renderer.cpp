#include "platform/console/terminal_renderer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "platform/console/cp437_glyphs.h"
#include "platform/console/terminal_colours.h"

namespace console {
namespace {

constexpr std::size_t kFlushThreshold = 4096;
// Room past the threshold: the buffer is below the threshold before each piece, and a piece
// (a sequence, a glyph) is far shorter than this, so it never grows.
constexpr std::size_t kBufferSlack = 256;
constexpr std::string_view kCsi = "\x1b[";
// The longest UTF-8 form of a glyph.
constexpr std::size_t kMaxGlyphBytes = 3;

bool IsPlainAscii(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

// Writes the decimal digits of a screen coordinate (at least 1) at out; returns their end.
char* PutNumber(char* out, int number) {
    return std::to_chars(out, out + 10, number).ptr;
}

}  // namespace

TerminalRenderer::TerminalRenderer(const TextConsole& console, ByteSink sink, bool colour,
                                   RendererClock clock)
    : console_(console),
      sink_(std::move(sink)),
      colour_(colour),
      clock_(clock ? std::move(clock) : RendererClock(&std::chrono::steady_clock::now)),
      lastWrite_(clock_()) {
    buffer_.resize(kFlushThreshold + kBufferSlack);
}

void TerminalRenderer::WriteBuffer() {
    lastWrite_ = clock_();
    if (buffered_ == 0) return;
    sink_(std::string_view(buffer_.data(), buffered_));
    buffered_ = 0;
}

void TerminalRenderer::Emit(std::string_view bytes) {
    if (bytes.size() > buffer_.size() - buffered_) buffer_.resize(buffered_ + bytes.size());
    std::memcpy(buffer_.data() + buffered_, bytes.data(), bytes.size());
    buffered_ += bytes.size();
    drawnSinceFinish_ = true;
    if (buffered_ >= kFlushThreshold) WriteBuffer();
}

void TerminalRenderer::Flush() {
    if (drawnSinceFinish_) MoveTo(console_.Cursor());
    WriteBuffer();
}

void TerminalRenderer::MoveTo(ScreenPosition to) {
    if (terminalCursor_ == to) return;
    // Built in place: a move starts nearly every line that is drawn.
    char move[32];
    char* out = move;
    if (terminalCursor_ && terminalCursor_->row == to.row && to.column == 1) {
        *out++ = '\r';
    } else {
        *out++ = kCsi[0];
        *out++ = kCsi[1];
        if (terminalCursor_ && terminalCursor_->row == to.row) {
            out = PutNumber(out, to.column);
            *out++ = 'G';
        } else if (to.column == 1) {
            if (to.row != 1) out = PutNumber(out, to.row);
            *out++ = 'H';
        } else {
            out = PutNumber(out, to.row);
            *out++ = ';';
            out = PutNumber(out, to.column);
            *out++ = 'H';
        }
    }
    Emit(std::string_view(move, static_cast<std::size_t>(out - move)));
    terminalCursor_ = to;
}

const TerminalRenderer::Look& TerminalRenderer::LookOf(std::uint8_t attribute) {
    Look& look = looks_[attribute];
    if (look.sequence < 0) {
        const std::string sgr = SgrFor(attribute, console_.NormalAttribute(), colour_);
        // Attributes that look alike share a sequence number.
        std::size_t number = 0;
        while (number < sequences_.size() && sequences_[number] != sgr) ++number;
        if (number == sequences_.size()) sequences_.push_back(sgr);
        look.sequence = static_cast<int>(number);
        look.defaultBackground =
            HasDefaultBackground(attribute, console_.NormalAttribute(), colour_);
    }
    return look;
}

void TerminalRenderer::UseAttribute(std::uint8_t attribute) {
    // Drawing a run of cells asks for the same attribute again and again: nothing is looked up.
    if (terminalSequence_ >= 0 && sgrAttribute_ == attribute) return;
    const Look& look = LookOf(attribute);
    if (terminalSequence_ == look.sequence) return;
    Emit(sequences_[static_cast<std::size_t>(look.sequence)]);
    terminalSequence_ = look.sequence;
    sgrAttribute_ = attribute;
    terminalBackgroundIsDefault_ = look.defaultBackground;
}

// Erase and scroll fill with the current background; a default one looks the same on every
// terminal, with or without background colour erase.
void TerminalRenderer::UseBlankBackground(std::uint8_t fillAttribute) {
    if (terminalSequence_ >= 0 && terminalBackgroundIsDefault_) return;
    UseAttribute(LookOf(fillAttribute).defaultBackground ? fillAttribute
                                                         : console_.NormalAttribute());
}

void TerminalRenderer::SetScrollRegion(int top, int bottom) {
    const ScreenRect region{1, top, console_.Width(), bottom};
    if (scrollRegion_ == region) return;
    if (top == 1 && bottom == console_.Height()) {
        Emit("\x1b[r");
    } else {
        Emit(std::string(kCsi) + std::to_string(top) + ';' + std::to_string(bottom) + 'r');
    }
    scrollRegion_ = region;
    terminalCursor_.reset();  // setting the margins homes the cursor
}

void TerminalRenderer::ResetScrollRegion() {
    if (!scrollRegion_) return;
    Emit("\x1b[r");
    scrollRegion_.reset();
    terminalCursor_.reset();
}

void TerminalRenderer::EmitGlyphs(const Cell* cells, std::size_t count) {
    if (buffered_ + count * kMaxGlyphBytes >= kFlushThreshold) {
        // The buffer may fill within the run: glyph by glyph, so that it is written at the
        // glyph that fills it.
        for (std::size_t i = 0; i < count; ++i) Emit(Cp437Glyph(cells[i].character));
        return;
    }
    drawnSinceFinish_ = true;
    char* const begin = buffer_.data();
    char* out = begin + buffered_;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t character = cells[i].character;
        if (IsPlainAscii(character)) {
            *out++ = static_cast<char>(character);
        } else {
            const std::string_view glyph = Cp437Glyph(character);
            std::memcpy(out, glyph.data(), glyph.size());
            out += glyph.size();
        }
    }
    buffered_ = static_cast<std::size_t>(out - begin);
}

void TerminalRenderer::DrawCells(int row, int column, int count) {
    if (count <= 0) return;
    const Cell* const cells =
        console_.RowCells(row).data() + static_cast<std::ptrdiff_t>(column - 1);
    // The cells follow each other on the terminal: one move to the first, then each run of
    // cells in one attribute goes out as one piece of text.
    MoveTo({row, column});
    for (int at = 0; at < count;) {
        const std::uint8_t attribute = cells[at].attribute;
        int end = at + 1;
        while (end < count && cells[end].attribute == attribute) ++end;
        UseAttribute(attribute);
        EmitGlyphs(cells + at, static_cast<std::size_t>(end - at));
        at = end;
    }
    const int last = column + count - 1;
    if (last < console_.Width()) {
        terminalCursor_ = ScreenPosition{row, last + 1};
    } else {
        terminalCursor_.reset();  // terminals differ on what the last column does
    }
}

void TerminalRenderer::CellsWritten(int row, int column, int count) {
    DrawCells(row, column, count);
}

bool TerminalRenderer::IsDefaultBlank(const Cell& cell) const {
    return (cell.character == ' ' || cell.character == 0) &&
           HasDefaultBackground(cell.attribute, console_.NormalAttribute(), colour_);
}

bool TerminalRenderer::OutsideColumnsAreDefaultBlank(const ScreenRect& window) const {
    for (int row = window.top; row <= window.bottom; ++row) {
        for (int column = 1; column <= console_.Width(); ++column) {
            if (column >= window.left && column <= window.right) continue;
            if (!IsDefaultBlank(console_.At(row, column))) return false;
        }
    }
    return true;
}

void TerminalRenderer::WindowScrolled(const ScreenRect& window, std::uint8_t fillAttribute) {
    // Terminals ignore a scroll region of one row (and would scroll the whole screen): a
    // one-row window's scroll leaves only its row blank, which is what a clear draws.
    if (window.Height() == 1) {
        WindowCleared(window, fillAttribute);
        return;
    }
    // The terminal scrolls whole rows: fine when the window spans them, or when what lies
    // beside it is blank anyway. Otherwise only the window is drawn again.
    const bool fullWidth = window.left == 1 && window.right == console_.Width();
    if (!fullWidth && !OutsideColumnsAreDefaultBlank(window)) {
        for (int row = window.top; row <= window.bottom; ++row) {
            DrawCells(row, window.left, window.Width());
        }
        return;
    }
    SetScrollRegion(window.top, window.bottom);
    UseBlankBackground(fillAttribute);
    Emit("\x1b[S");
    if (!LookOf(fillAttribute).defaultBackground) {
        DrawCells(window.bottom, window.left, window.Width());
    }
}

void TerminalRenderer::WindowCleared(const ScreenRect& window, std::uint8_t fillAttribute) {
    const bool defaultFill =
        HasDefaultBackground(fillAttribute, console_.NormalAttribute(), colour_);
    const ScreenRect screen{1, 1, console_.Width(), console_.Height()};
    if (defaultFill && window == screen) {
        UseBlankBackground(fillAttribute);
        Emit("\x1b[2J");
        return;
    }
    for (int row = window.top; row <= window.bottom; ++row) {
        if (defaultFill && window.right == console_.Width()) {
            MoveTo({row, window.left});
            UseBlankBackground(fillAttribute);
            Emit("\x1b[K");
        } else {
            DrawCells(row, window.left, window.Width());
        }
    }
}

void TerminalRenderer::CursorMoved(ScreenPosition, ScreenPosition, bool) {
    // The terminal's cursor follows lazily: at the next cell drawn or at the next flush.
}

void TerminalRenderer::LineEnded() {
    // A line end is where the screen is whole; it is written once the batch is old enough.
    if (clock_() - lastWrite_ >= kLiveInterval) Flush();
}

void TerminalRenderer::BellRang() { Emit("\a"); }

int TerminalRenderer::LastRowWithContent() const {
    for (int row = console_.Height(); row >= 1; --row) {
        for (int column = 1; column <= console_.Width(); ++column) {
            if (!IsDefaultBlank(console_.At(row, column))) return row;
        }
    }
    return 0;
}

void TerminalRenderer::Finish() {
    if (!drawnSinceFinish_) return;
    ResetScrollRegion();
    if (terminalSequence_ < 0 ||
        sequences_[static_cast<std::size_t>(terminalSequence_)] != "\x1b[0m") {
        Emit("\x1b[0m");
    }
    const int promptRow = LastRowWithContent() + 1;
    if (promptRow > console_.Height()) {
        // Below the last row: the terminal scrolls once so that the prompt gets a row.
        MoveTo({console_.Height(), 1});
        Emit("\n");
    } else {
        MoveTo({promptRow, 1});
    }
    WriteBuffer();
    drawnSinceFinish_ = false;
    terminalCursor_.reset();
    terminalSequence_ = -1;
}

}  // namespace console
