#include "platform/console/plain_text_renderer.h"

#include <utility>

#include "platform/console/cp437_glyphs.h"

namespace console {
namespace {

constexpr std::size_t kFlushThreshold = 8192;

}  // namespace

PlainTextRenderer::PlainTextRenderer(const TextConsole& console, ByteSink sink)
    : console_(console), sink_(std::move(sink)) {}

void PlainTextRenderer::Take(int row) {
    pendingRow_ = row;
    pendingText_ = console_.RowText(row);
}

void PlainTextRenderer::Complete(bool evenIfBlank) {
    if (pendingRow_ == 0) return;
    pendingRow_ = 0;
    if (pendingText_.empty() && !evenIfBlank) return;
    for (char byte : pendingText_) buffer_ += Cp437Glyph(static_cast<std::uint8_t>(byte));
    buffer_ += '\n';
    pendingText_.clear();
    if (buffer_.size() >= kFlushThreshold) {
        sink_(buffer_);
        buffer_.clear();
    }
}

void PlainTextRenderer::CellsWritten(int row, int, int) {
    if (pendingRow_ != row) Complete(false);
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
