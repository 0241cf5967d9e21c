// The touch tool's clock: the time module's requests answered by DOS itself.
#pragma once

// Installs them as the clock that DosTimestampNow reads; the program does so once at start.
void InstallVokClockRequests();
