#include "platform/console/plain_text_renderer.h"

#include <cstring>
#include <utility>

#include "platform/console/cp437_glyphs.h"

namespace console {
namespace {

constexpr std::size_t kFlushThreshold = 8192;

bool IsPlainAscii(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

// A row is judged eight bytes at a time where it can be: its blank end and its runs of plain
// ASCII are most of what a row holds.
constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

std::uint64_t EightBytesAt(const char* text) {
    std::uint64_t word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

// True when each of the eight bytes of word is plain ASCII: none below 20h (the subtraction
// borrows into the high bit of such a byte only) and none from 7Fh on (adding one carries into
// the high bit of 7Fh; bytes from 80h have it set).
bool AllPlainAscii(std::uint64_t word) {
    const std::uint64_t below = (word - kEachByte * 0x20) & ~word & kHighBits;
    const std::uint64_t above = ((word + kEachByte) | word) & kHighBits;
    return (below | above) == 0;
}

// Copies the characters of count cells to out. Through plain pointers, so that the copy is one
// tight loop: a row is taken at every line the program writes.
void CopyCharacters(const Cell* cells, std::size_t count, char* out) {
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>(cells[i].character);
}

}  // namespace

PlainTextRenderer::PlainTextRenderer(const TextConsole& console, ByteSink sink)
    : console_(console), sink_(std::move(sink)) {}

void PlainTextRenderer::Take(int row) {
    pendingRow_ = row;
    const auto cells = console_.RowCells(row);
    pendingText_.resize(cells.size());
    CopyCharacters(cells.data(), cells.size(), pendingText_.data());
}

void PlainTextRenderer::Copy(int row, int column, int count) {
    const auto cells = console_.RowCells(row).subspan(static_cast<std::size_t>(column - 1),
                                                      static_cast<std::size_t>(count));
    CopyCharacters(cells.data(), cells.size(),
                   pendingText_.data() + static_cast<std::size_t>(column - 1));
}

void PlainTextRenderer::Complete(bool evenIfBlank) {
    if (pendingRow_ == 0) return;
    pendingRow_ = 0;
    const char* const text = pendingText_.data();
    std::size_t length = pendingText_.size();
    while (length >= 8 && EightBytesAt(text + length - 8) == kEachByte * ' ') length -= 8;
    while (length > 0 && text[length - 1] == ' ') --length;
    if (length == 0 && !evenIfBlank) return;
    std::size_t at = 0;
    while (at < length) {
        // Printable ASCII is its own glyph: a run of it is copied as it stands.
        std::size_t run = at;
        while (run + 8 <= length && AllPlainAscii(EightBytesAt(text + run))) run += 8;
        while (run < length && IsPlainAscii(static_cast<std::uint8_t>(text[run]))) ++run;
        buffer_.append(text + at, run - at);
        at = run;
        if (at < length) buffer_ += Cp437Glyph(static_cast<std::uint8_t>(text[at++]));
    }
    buffer_ += '\n';
    if (buffer_.size() >= kFlushThreshold) {
        sink_(buffer_);
        buffer_.clear();
    }
}

void PlainTextRenderer::CellsWritten(int row, int column, int count) {
    if (pendingRow_ == row) {
        Copy(row, column, count);
        return;
    }
    Complete(false);
    Take(row);
}

void PlainTextRenderer::WindowScrolled(const ScreenRect& window, std::uint8_t) {
    // Only the cursor's row at the bottom makes the window scroll: that row is done, and the
    // fresh bottom row is where the cursor now is.
    Complete(true);
    Take(window.bottom);
}

void PlainTextRenderer::WindowCleared(const ScreenRect&, std::uint8_t) { Complete(false); }

void PlainTextRenderer::CursorMoved(ScreenPosition from, ScreenPosition to, bool byLineMotion) {
    if (from.row == to.row) return;
    if (pendingRow_ == from.row) Complete(byLineMotion);
    if (byLineMotion) Take(to.row);
}

void PlainTextRenderer::Finish() {
    Complete(false);
    if (buffer_.empty()) return;
    sink_(buffer_);
    buffer_.clear();
}

}  // namespace console
