// The session's view of this process's standard output: is it a terminal, and how big.
#include <cerrno>
#include <cstdlib>

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console/console_session.h"

namespace console {

SessionSettings SettingsForStandardOutput() {
    std::optional<ScreenSize> terminalSize;
    winsize size{};
    // The window size is a terminal's alone: its answer says whether the output is one, and
    // only another failure than "not a terminal" needs isatty's own call to tell.
    bool terminal = false;
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        terminalSize = ScreenSize{size.ws_col, size.ws_row};
        terminal = true;
    } else {
        terminal = errno != ENOTTY && ::isatty(STDOUT_FILENO) == 1;
    }
    const ScreenSize screen =
        ChooseScreenSize(terminalSize, std::getenv("COLUMNS"), std::getenv("LINES"));
    return ChooseSessionSettings(terminal, std::getenv("TERM"), std::getenv("NO_COLOR"), screen);
}

}  // namespace console
