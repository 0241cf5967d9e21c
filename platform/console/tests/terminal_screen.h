// A small terminal for the tests: it understands exactly the control sequences that the
// terminal renderer may send (and the ones tmux uses when it reports a pane), so a test can
// compare what a terminal would show with the console model. Anything else is recorded as an
// unsupported sequence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console::testing {

// A colour as the terminal holds it: -1 the default, 0-7 the standard colours, 8-15 the bright
// ones (foreground only).
struct TerminalLook {
    int foreground = -1;
    int background = -1;
    bool blink = false;
    friend bool operator==(const TerminalLook&, const TerminalLook&) = default;
};

struct TerminalCell {
    std::string glyph = " ";
    TerminalLook look;
};

class TerminalScreen {
public:
    TerminalScreen(int width, int height);

    // Feeds bytes as a terminal receives them.
    void Feed(std::string_view bytes);

    const TerminalCell& At(int row, int column) const;  // 1-based
    // The glyphs of a row with trailing blanks removed.
    std::string RowText(int row) const;
    int CursorRow() const { return cursorRow_; }
    int CursorColumn() const { return cursorColumn_; }
    int Bells() const { return bells_; }
    const std::vector<std::string>& Unsupported() const { return unsupported_; }

private:
    void Print(std::string glyph);
    void LineFeed();
    void ScrollUp(int top, int bottom);
    void Control(char final, const std::string& parameters);
    void Sgr(const std::vector<int>& values);

    int width_;
    int height_;
    std::vector<TerminalCell> cells_;
    int cursorRow_ = 1;
    int cursorColumn_ = 1;
    bool pendingWrap_ = false;
    int regionTop_;
    int regionBottom_;
    TerminalLook look_;
    int bells_ = 0;
    std::vector<std::string> unsupported_;
    std::string partialSequence_;
    std::string partialGlyph_;
};

// The look that the terminal renderer gives a PC attribute, for comparing with TerminalScreen.
TerminalLook LookOf(std::uint8_t attribute, std::uint8_t normalAttribute, bool colour);

}  // namespace console::testing
