/*
 * Checks that the free console functions act on the installed console, do nothing without one, and
 * follow installations as they nest. Each ConsoleInstallation lasts for its scope, so a test reads
 * its TextConsole directly to see where the calls landed.
 */
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/console_installation.h"
#include "platform/dos/dos_services.h"

namespace console {
namespace {

TEST(Console, OperationsActOnTheInstalledConsole) {
    TextConsole screen(80, 25, 7);
    ConsoleInstallation installed(screen);
    EXPECT_EQ(WindowBottom(), 25);
    SetAttribute(14);
    Write("usage\r\n");
    SetWindow(1, 5, 80, 23);
    EXPECT_EQ(WindowBottom(), 23);
    SetAttribute(10);
    Write(" OK => ");
    SetAttribute(15);
    // Cursor positions count from the window's corner: CursorRow() is 1 here, which is row 5 of
    // the screen.
    MoveCursor(20, CursorRow());
    WriteWith("%s\r\n", "NODRIX.NOW");
    RestoreNormalAttribute();
    Write("x");
    EXPECT_EQ(screen.RowText(1), "usage");
    EXPECT_EQ(screen.At(1, 1).attribute, 14);
    EXPECT_EQ(screen.RowText(5), " OK =>             NODRIX.NOW");
    EXPECT_EQ(screen.At(5, 20).attribute, 15);
    EXPECT_EQ(screen.At(6, 1), (Cell{'x', 7}));
    EXPECT_EQ(CursorRow(), 2);
    ClearWindow();
    EXPECT_EQ(screen.RowText(5), "");
    EXPECT_EQ(screen.RowText(1), "usage");
}

TEST(Console, WithoutAConsoleOperationsDoNothing) {
    EXPECT_EQ(CurrentConsole(), nullptr);
    Write("lost");
    WriteWith("%s", nullptr);
    SetWindow(1, 1, 2, 2);
    // Rows count from 1, so 0 cannot be mistaken for a real one.
    EXPECT_EQ(WindowBottom(), 0);
    EXPECT_EQ(CursorRow(), 0);
}

TEST(Console, InstallationsNestAndRestoreThePreviousConsole) {
    TextConsole outer(10, 3, 7);
    TextConsole inner(10, 3, 7);
    ConsoleInstallation first(outer);
    {
        ConsoleInstallation second(inner);
        Write("in");
    }
    Write("out");
    EXPECT_EQ(inner.RowText(1), "in");
    EXPECT_EQ(outer.RowText(1), "out");
}

TEST(Console, EndProgramFinishesTheRendererThenEndsWithTheCode) {
    // Only the low eight bits of a code survive: 256 + 3 comes back as 3.
    for (const int code : {0, 100, 255, 256 + 3}) {
        SCOPED_TRACE(code);
        TextConsole screen(80, 25, 7);
        std::string events;
        ConsoleInstallation installed(screen, [&] { events += "finish;"; });
        const int result = dos::RunProgram([&]() -> int {
            Write("help\r\n");
            EndProgram(code);
        });
        EXPECT_EQ(result, code & 0xFF);
        // The installation is still in place here, so the single "finish;" was caused by
        // EndProgram, not by the end of the scope.
        EXPECT_EQ(events, "finish;");
        EXPECT_EQ(screen.RowText(1), "help");
    }
}

}  // namespace
}  // namespace console
