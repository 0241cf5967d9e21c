// Writes a TextConsole as plain text for a pipe, a file or a dumb terminal: each screen row
// once, when it is completed, with trailing blanks trimmed and no control sequences.
//
// A row is pending from the moment a cell on it is written or the cursor reaches it by a line
// feed or a wrap. It is completed when the cursor leaves it by a line feed, a wrap or a scroll
// (then even a blank row is written, as the blank rows between paragraphs), or when it is left
// any other way (clear, window change, cursor move to another row, Finish) — then only if it
// holds text. A carriage return stays on the row, so text that overwrites a row shows once, as
// it ended up.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/console/byte_sink.h"
#include "platform/console/console_observer.h"
#include "platform/console/text_console.h"

namespace console {

class PlainTextRenderer final : public ConsoleObserver {
public:
    // Follows console (which must outlive the renderer) and writes to sink in blocks.
    PlainTextRenderer(const TextConsole& console, ByteSink sink);

    // Writes the pending row if it holds text, then everything buffered.
    void Finish();

    void WindowChanging(const ScreenRect& window, bool scroll) override;
    void CellsWritten(int row, int column, int count) override;
    void WindowScrolled(const ScreenRect& window, std::uint8_t fillAttribute) override;
    void WindowCleared(const ScreenRect& window, std::uint8_t fillAttribute) override;
    void CursorMoved(ScreenPosition from, ScreenPosition to, bool byLineMotion) override;
    void LineEnded() override {}
    void BellRang() override {}

private:
    // Makes row the pending one; blankFrom: each of its cells from this column on is blank.
    void Take(int row, int blankFrom);
    // Cells were written on row, which is not the pending one: completes that, takes row.
    [[gnu::noinline]] void TakeWritten(int row);
    // Writes the pending row from the console's cells, which hold it as it ended up: a scroll
    // or a clear completes it first (WindowChanging).
    void Complete(bool evenIfBlank);
    void WriteBuffer();

    const TextConsole& console_;
    ByteSink sink_;
    // The text not yet written: buffered_ bytes at the start of buffer_, whose size is fixed
    // (and left as it comes: a short run writes into the first page of it alone).
    std::unique_ptr<char[]> buffer_;
    std::size_t buffered_ = 0;
    int pendingRow_ = 0;  // 0: none
    // Every cell of the pending row from this column on (1-based) is blank: the row is trimmed
    // from there.
    int pendingBlankFrom_ = 1;
};

}  // namespace console
