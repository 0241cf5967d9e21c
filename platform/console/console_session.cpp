/*
 * Picks a screen size and renderer from the terminal's answers and environment values, then ties a
 * text console, that one renderer and the current-console installation together for the session's
 * lifetime. Drawing changes the console, which notifies the renderer as its observer, and the
 * renderer writes to the sink. A delivery record, shared with the sink for standard output, holds
 * the loss that Delivery reports.
 */
#include "platform/console/console_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace console {
namespace {

constexpr ScreenSize kPcScreen{80, 25};

// A positive decimal number, all digits; one beyond kLargestScreenSide reads as that, however
// many digits it has.
std::optional<int> PositiveNumber(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    int value = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') return std::nullopt;
        // Capping at 256 on each digit keeps the product from overflowing: "9999" goes 9, 99, 256,
        // 256, and is returned as 255.
        value = std::min(value * 10 + (*at - '0'), kLargestScreenSide + 1);
    }
    if (value < 1) return std::nullopt;
    return std::min(value, kLargestScreenSide);
}

}  // namespace

ScreenSize ChooseScreenSize(std::optional<ScreenSize> terminalSize, const char* columns,
                            const char* lines) {
    // Each side on its own: the terminal's, else the variable's, else the PC's.
    const auto side = [](int fromTerminal, const char* variable, int pc) {
        // A side reported as 0 counts as unknown and falls through to the variable.
        if (fromTerminal > 0) return std::min(fromTerminal, kLargestScreenSide);
        return PositiveNumber(variable).value_or(pc);
    };
    const ScreenSize terminal = terminalSize.value_or(ScreenSize{0, 0});
    return {side(terminal.width, columns, kPcScreen.width),
            side(terminal.height, lines, kPcScreen.height)};
}

SessionSettings ChooseSessionSettings(bool outputIsTerminal, const char* term, const char* noColor,
                                      ScreenSize size) {
    const bool knownTerminal =
        outputIsTerminal && term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
    const bool colour = noColor == nullptr || *noColor == '\0';
    return {knownTerminal ? RendererKind::kTerminal : RendererKind::kPlainText, colour, size};
}

ConsoleSession::ConsoleSession() : ConsoleSession(std::make_shared<SinkDelivery>()) {}

ConsoleSession::ConsoleSession(std::shared_ptr<SinkDelivery> delivery)
    : ConsoleSession(SettingsForStandardOutput(), FileDescriptorSink(1, delivery)) {
    // The sink was given a copy of this pointer, so both refer to one record.
    delivery_ = std::move(delivery);
}

ConsoleSession::ConsoleSession(const SessionSettings& settings, ByteSink sink)
    : console_(settings.size.width, settings.size.height, kTerminalNormalAttribute) {
    if (settings.renderer == RendererKind::kTerminal) {
        terminal_ = std::make_unique<TerminalRenderer>(console_, std::move(sink), settings.colour);
        console_.SetObserver(terminal_.get());
    } else {
        plain_ = std::make_unique<PlainTextRenderer>(console_, std::move(sink));
        console_.SetObserver(plain_.get());
    }
    // Installed last, so the console has its observer before the free functions can reach it.
    installation_ = std::make_unique<ConsoleInstallation>(console_, [this] { Finish(); });
}

ConsoleSession::~ConsoleSession() {
    // Finishing needs the renderer intact, and a repeat after EndProgram's call is harmless
    // because both renderers then have nothing left to write.
    Finish();
    installation_.reset();
    console_.SetObserver(nullptr);
}

void ConsoleSession::NoteOutputLost() {
    if (!delivery_) delivery_ = std::make_shared<SinkDelivery>();
    // The first loss stands: a recorded write error is not replaced by EBADF.
    if (delivery_->failed) return;
    delivery_->failed = true;
    delivery_->error = EBADF;
}

platform::Result<void, OutputLoss> ConsoleSession::Delivery() const {
    if (delivery_ && delivery_->failed) return OutputLoss{delivery_->error};
    return {};
}

void ConsoleSession::Finish() {
    if (terminal_) terminal_->Finish();
    if (plain_) plain_->Finish();
}

}  // namespace console
