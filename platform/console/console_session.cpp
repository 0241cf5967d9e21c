#include "platform/console/console_session.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace console {
namespace {

constexpr ScreenSize kPcScreen{80, 25};

std::optional<int> PositiveNumber(const char* text) {
    if (text == nullptr) return std::nullopt;
    const std::string_view digits(text);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value < 1) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ScreenSize ChooseScreenSize(std::optional<ScreenSize> terminalSize, const char* columns,
                            const char* lines) {
    if (terminalSize && terminalSize->width > 0 && terminalSize->height > 0) return *terminalSize;
    const auto width = PositiveNumber(columns);
    const auto height = PositiveNumber(lines);
    if (width && height) return {*width, *height};
    return kPcScreen;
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
    installation_ = std::make_unique<ConsoleInstallation>(console_, [this] { Finish(); });
}

ConsoleSession::~ConsoleSession() {
    Finish();
    installation_.reset();
    console_.SetObserver(nullptr);
}

void ConsoleSession::NoteOutputLost() {
    if (!delivery_) delivery_ = std::make_shared<SinkDelivery>();
    if (delivery_->failed) return;
    delivery_->failed = true;
    delivery_->error = EBADF;
}

void ConsoleSession::Finish() {
    if (terminal_) terminal_->Finish();
    if (plain_) plain_->Finish();
}

}  // namespace console
