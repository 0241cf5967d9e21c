#include "platform/console/plain_text_renderer.h"

#include <utility>

#include "platform/console/cp437_glyphs.h"

namespace console {
namespace {

constexpr std::size_t kFlushThreshold = 8192;

bool IsPlainAscii(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

}  // namespace

PlainTextRenderer::PlainTextRenderer(const TextConsole& console, ByteSink sink)
    : console_(console), sink_(std::move(sink)) {}

void PlainTextRenderer::Take(int row) {
    pendingRow_ = row;
    const auto cells = console_.RowCells(row);
    pendingText_.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        pendingText_[i] = static_cast<char>(cells[i].character);
    }
}

void PlainTextRenderer::Copy(int row, int column, int count) {
    const auto cells = console_.RowCells(row).subspan(static_cast<std::size_t>(column - 1),
                                                      static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        pendingText_[static_cast<std::size_t>(column - 1) + i] =
            static_cast<char>(cells[i].character);
    }
}

void PlainTextRenderer::Complete(bool evenIfBlank) {
    if (pendingRow_ == 0) return;
    pendingRow_ = 0;
    const std::size_t length = pendingText_.find_last_not_of(' ') + 1;
    if (length == 0 && !evenIfBlank) return;
    const std::string_view text(pendingText_.data(), length);
    std::size_t at = 0;
    while (at < length) {
        // Printable ASCII is its own glyph: a run of it is copied as it stands.
        std::size_t run = 0;
        while (at + run < length && IsPlainAscii(static_cast<std::uint8_t>(text[at + run]))) {
            ++run;
        }
        buffer_.append(text.substr(at, run));
        at += run;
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
