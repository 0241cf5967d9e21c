// The free console operations over the installed TextConsole.
#include "platform/console/console.h"

#include <utility>

#include "platform/console/console_installation.h"
#include "platform/dos/dos_services.h"

namespace console {
namespace {

// Not owned. While it is null, the drawing calls below do nothing and the queries return 0 or
// false.
TextConsole* currentConsole = nullptr;
std::function<void()> currentBeforeEnd;

// A null pointer becomes an empty view, because constructing a string_view from null is undefined
// behaviour.
std::string_view TextOf(const char* text) { return text ? std::string_view(text) : ""; }

}  // namespace

// Each installation keeps the console and callback it displaced, so nested ones form a stack. They
// must be destroyed in reverse order of construction, or the destructor brings back a console that
// may already be gone.
ConsoleInstallation::ConsoleInstallation(TextConsole& console, std::function<void()> beforeEnd)
    : previousConsole_(std::exchange(currentConsole, &console)),
      previousBeforeEnd_(std::exchange(currentBeforeEnd, std::move(beforeEnd))) {}

ConsoleInstallation::~ConsoleInstallation() {
    currentConsole = previousConsole_;
    currentBeforeEnd = std::move(previousBeforeEnd_);
}

TextConsole* CurrentConsole() { return currentConsole; }

void Write(const char* text) {
    if (currentConsole) currentConsole->Write(TextOf(text));
}

void Write(const char* text, std::size_t length) {
    if (currentConsole && text) currentConsole->Write(std::string_view(text, length));
}

void WriteWith(const char* text, const char* s) {
    if (currentConsole) currentConsole->WriteWith(TextOf(text), TextOf(s));
}

void SetAttribute(std::uint8_t attribute) {
    if (currentConsole) currentConsole->SetAttribute(attribute);
}

void RestoreNormalAttribute() {
    if (currentConsole) currentConsole->RestoreNormalAttribute();
}

void ClearWindow() {
    if (currentConsole) currentConsole->ClearWindow();
}

int WindowBottom() { return currentConsole ? currentConsole->Window().bottom : 0; }

int WindowRight() { return currentConsole ? currentConsole->Window().right : 0; }

bool SetWindow(int left, int top, int right, int bottom) {
    return currentConsole && currentConsole->SetWindow(left, top, right, bottom);
}

int CursorRow() { return currentConsole ? currentConsole->CursorRow() : 0; }

int CursorColumn() {
    // Cursor() gives a screen column, so the window's offset is taken off: with left 5, screen
    // column 7 gives 7 - 5 + 1 = 3.
    return currentConsole ? currentConsole->Cursor().column - currentConsole->Window().left + 1 : 0;
}

void MoveCursor(int column, int row) {
    if (currentConsole) currentConsole->MoveCursor(column, row);
}

void EndProgram(int exitCode) {
    // The renderer finishes first so that the terminal is usable before anything unwinds.
    if (currentBeforeEnd) currentBeforeEnd();
    // The cast keeps only the low eight bits: 256 ends as 0 and -1 as 255.
    dos::Terminate(static_cast<std::uint8_t>(exitCode));
}

}  // namespace console
