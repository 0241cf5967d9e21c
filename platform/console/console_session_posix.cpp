// The session's view of this process's standard output: is it a terminal, and how big.
#include <cstdlib>

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console/console_session.h"

namespace console {

SessionSettings SettingsForStandardOutput() {
    std::optional<ScreenSize> terminalSize;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        terminalSize = ScreenSize{size.ws_col, size.ws_row};
    }
    const ScreenSize screen =
        ChooseScreenSize(terminalSize, std::getenv("COLUMNS"), std::getenv("LINES"));
    return ChooseSessionSettings(::isatty(STDOUT_FILENO) == 1, std::getenv("TERM"),
                                 std::getenv("NO_COLOR"), screen);
}

}  // namespace console
