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

#include <string>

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

    void CellsWritten(int row, int column, int count) override;
    void WindowScrolled(const ScreenRect& window, std::uint8_t fillAttribute) override;
    void WindowCleared(const ScreenRect& window, std::uint8_t fillAttribute) override;
    void CursorMoved(ScreenPosition from, ScreenPosition to, bool byLineMotion) override;
    void LineEnded() override {}
    void BellRang() override {}

private:
    // Makes row the pending one, taking its characters in one pass.
    void Take(int row);
    // Brings count characters of the pending row from column on up to date.
    void Copy(int row, int column, int count);
    void Complete(bool evenIfBlank);

    const TextConsole& console_;
    ByteSink sink_;
    std::string buffer_;
    int pendingRow_ = 0;  // 0: none
    // The pending row's characters (its full width) as last seen, kept up to date cell by cell;
    // a scroll or a clear changes the row before it is written.
    std::string pendingText_;
};

}  // namespace console
