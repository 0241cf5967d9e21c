// A program's console: a TextConsole of the terminal's size, the renderer that suits standard
// output, and its installation as the current console for console.h.
//
// A terminal's cell under the cursor cannot be read back, so the normal attribute is 7 (light
// grey on black) and the terminal renderer draws it in the terminal's own default colours.
#pragma once

#include <memory>
#include <optional>

#include "platform/console/byte_sink.h"
#include "platform/console/console_installation.h"
#include "platform/console/plain_text_renderer.h"
#include "platform/console/terminal_renderer.h"
#include "platform/console/text_console.h"
#include "platform/result/result.h"

namespace console {

inline constexpr std::uint8_t kTerminalNormalAttribute = 7;

struct ScreenSize {
    int width;
    int height;
    friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

enum class RendererKind { kTerminal, kPlainText };

struct SessionSettings {
    RendererKind renderer;
    bool colour;
    ScreenSize size;
    friend bool operator==(const SessionSettings&, const SessionSettings&) = default;
};

// The largest number of columns or rows a screen gets: a model of 255 x 255 cells stays small
// whatever COLUMNS, LINES or the terminal claim.
inline constexpr int kLargestScreenSide = 255;

// The screen size, each side on its own: the terminal's when it reports that side, else COLUMNS
// (or LINES) when it is a positive number, else 80 (or 25); each side at most
// kLargestScreenSide. Pure: the caller reads the terminal and the environment.
ScreenSize ChooseScreenSize(std::optional<ScreenSize> terminalSize, const char* columns,
                            const char* lines);

// The terminal renderer for a terminal whose TERM is set and not "dumb", the plain text one
// otherwise; colour unless NO_COLOR is set to a non-empty value.
SessionSettings ChooseSessionSettings(bool outputIsTerminal, const char* term, const char* noColor,
                                      ScreenSize size);

// The settings for standard output from the process's terminal and environment.
SessionSettings SettingsForStandardOutput();

// Screen output that did not reach standard output: the error of the first write that failed,
// or EBADF when standard output was closed from the start.
struct OutputLoss {
    int error;
};

class ConsoleSession {
public:
    // For standard output.
    ConsoleSession();
    // With the given settings, drawing into sink.
    ConsoleSession(const SessionSettings& settings, ByteSink sink);
    // Finishes and uninstalls.
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    TextConsole& Console() { return console_; }
    // Writes everything out and leaves the terminal usable; EndProgram calls it too.
    void Finish();

    // Marks the output as lost from the start (standard output was closed when the program
    // started, so what is drawn goes nowhere).
    void NoteOutputLost();
    // Done while everything drawn has been written to standard output; the loss once some of
    // it could not be (or was lost from the start).
    platform::Result<void, OutputLoss> Delivery() const;

private:
    explicit ConsoleSession(std::shared_ptr<SinkDelivery> delivery);

    std::shared_ptr<SinkDelivery> delivery_;
    TextConsole console_;
    std::unique_ptr<TerminalRenderer> terminal_;
    std::unique_ptr<PlainTextRenderer> plain_;
    std::unique_ptr<ConsoleInstallation> installation_;
};

}  // namespace console
