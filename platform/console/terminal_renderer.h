// Draws a TextConsole on a terminal with standard control sequences (CUP, CHA, SGR, DECSTBM,
// SU, ED, EL) as its cells change, keeping the output small: the cursor is positioned only
// when it is not already where the next cell goes, SGR is sent only when the look changes, and
// a full-width window of two rows or more scrolls through the terminal's scroll region (a
// one-row window is drawn again instead, since terminals ignore a one-row region).
//
// Output is buffered and written in batches that stay live: at a line end once a few
// milliseconds have passed since the last write, whenever the buffer fills, at Flush (which a
// program calls before it waits for anything) and at Finish. A run of thousands of lines thus
// costs a write per batch, not one per line, and the screen never lags by more than a batch.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/byte_sink.h"
#include "platform/console/console_observer.h"
#include "platform/console/text_console.h"

namespace console {

// The clock that paces the batches; tests give one of their own.
using RendererClock = std::function<std::chrono::steady_clock::time_point()>;

// How long a line end may leave drawn output unwritten.
inline constexpr std::chrono::milliseconds kLiveInterval{5};

class TerminalRenderer final : public ConsoleObserver {
public:
    // Draws console (which must outlive the renderer) into sink; colour false drops every
    // colour (blink stays). Without a clock, the steady clock paces the batches.
    TerminalRenderer(const TextConsole& console, ByteSink sink, bool colour,
                     RendererClock clock = {});

    // Writes what is buffered, with the terminal's cursor where the console's is.
    void Flush();
    // Leaves the terminal usable: scroll region and colours reset, the cursor at the start of
    // the row below the last row with content. The screen stays as drawn. Writes nothing when
    // nothing has been drawn since the last Finish; drawing may go on afterwards.
    void Finish();

    void CellsWritten(int row, int column, int count) override;
    void WindowScrolled(const ScreenRect& window, std::uint8_t fillAttribute) override;
    void WindowCleared(const ScreenRect& window, std::uint8_t fillAttribute) override;
    void CursorMoved(ScreenPosition from, ScreenPosition to, bool byLineMotion) override;
    void LineEnded() override;
    void BellRang() override;

private:
    void Emit(std::string_view bytes);
    void WriteBuffer();
    void MoveTo(ScreenPosition to);
    // How an attribute shows on this terminal, worked out at its first use.
    struct Look {
        int sequence = -1;  // its SGR sequence in sequences_; -1 until it is first used
        bool defaultBackground = false;
    };
    const Look& LookOf(std::uint8_t attribute);
    void UseAttribute(std::uint8_t attribute);
    void UseBlankBackground(std::uint8_t fillAttribute);
    void SetScrollRegion(int top, int bottom);
    void ResetScrollRegion();
    // The glyphs of count cells, as Emit would send them one by one.
    void EmitGlyphs(const Cell* cells, std::size_t count);
    void DrawCells(int row, int column, int count);
    bool IsDefaultBlank(const Cell& cell) const;
    bool OutsideColumnsAreDefaultBlank(const ScreenRect& window) const;
    int LastRowWithContent() const;

    const TextConsole& console_;
    ByteSink sink_;
    bool colour_;
    RendererClock clock_;
    std::vector<char> buffer_;  // the first buffered_ bytes are waiting to be written
    std::size_t buffered_ = 0;
    std::chrono::steady_clock::time_point lastWrite_;
    bool drawnSinceFinish_ = false;
    // What the terminal is known to show; nothing = unknown, so it is set before use.
    std::optional<ScreenPosition> terminalCursor_;
    std::array<Look, 256> looks_;
    std::vector<std::string> sequences_;  // the distinct SGR sequences of the looks used so far
    int terminalSequence_ = -1;  // the terminal's look, in sequences_; -1 = unknown
    std::uint8_t sgrAttribute_ = 0;  // the attribute it was set for, while it is known
    bool terminalBackgroundIsDefault_ = false;
    std::optional<ScreenRect> scrollRegion_;
};

}  // namespace console
