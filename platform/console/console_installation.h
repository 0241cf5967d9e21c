// Which text console the free functions of console.h act on.
#pragma once

#include <functional>

#include "platform/console/text_console.h"

namespace console {

// Installs a console as the current one for as long as it lives, with what EndProgram runs
// before the program ends (a renderer's finish). The console installed before comes back when
// it is destroyed.
class ConsoleInstallation {
public:
    explicit ConsoleInstallation(TextConsole& console, std::function<void()> beforeEnd = {});
    ~ConsoleInstallation();
    ConsoleInstallation(const ConsoleInstallation&) = delete;
    ConsoleInstallation& operator=(const ConsoleInstallation&) = delete;

private:
    TextConsole* previousConsole_;
    std::function<void()> previousBeforeEnd_;
};

// The current console, or null when none is installed (console.h's functions then do nothing
// and report row 0).
TextConsole* CurrentConsole();

}  // namespace console
