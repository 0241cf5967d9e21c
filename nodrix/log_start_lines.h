// The start lines a resident plug-in writes to the host log once per load.
#pragma once

// Writes "NODRIX 1.00.s resident." and, with logFlag, the menu and path, the names looked for
// and the static semaphore's maximum age. Does nothing unless residentFlag is set and no start
// line has been written since the load.
void LogStartLines();
