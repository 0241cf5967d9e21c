// console_demo [lines [exit-code]]: clears the screen, draws a three-row banner, sets the
// output window to rows 5 to H-2 and writes `lines` result lines into it (default 3), then ends
// through EndProgram with the exit code (default 0).
#include <cstdio>
#include <cstdlib>

#include "platform/console/console.h"
#include "platform/console/console_session.h"
#include "platform/dos/dos_services.h"

namespace {

int Draw(int lines, int exitCode) {
    const int height = console::WindowBottom();
    console::ClearWindow();
    console::SetAttribute(14);
    console::Write("CONSOLE DEMO <");
    console::SetAttribute(132);
    console::Write("BLINK");
    console::SetAttribute(14);
    console::Write(">\r\n");
    console::SetAttribute(0x4E);
    console::Write("yellow on red\r\n");
    console::SetAttribute(12);
    for (int i = 0; i < 78; ++i) console::Write("-");
    console::RestoreNormalAttribute();
    console::SetWindow(1, 5, 80, height - 2);
    for (int line = 1; line <= lines; ++line) {
        char name[24];
        std::snprintf(name, sizeof name, "FILE%04d.TXT", line);
        console::SetAttribute(line % 5 == 0 ? 12 : 10);
        console::Write(line % 5 == 0 ? " * failed * " : " OK => ");
        console::SetAttribute(15);
        console::MoveCursor(20, console::CursorRow());
        console::WriteWith("%s\r\n", name);
    }
    console::EndProgram(exitCode);
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::atoi(argv[1]) : 3;
    const int exitCode = argc > 2 ? std::atoi(argv[2]) : 0;
    console::ConsoleSession session;
    return dos::RunProgram([&] { return Draw(lines, exitCode); });
}
