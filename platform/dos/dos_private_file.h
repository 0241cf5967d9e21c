// The private file of 5Ah (CreateTemporaryFile) that has not been given its name or deleted
// yet, kept where a signal handler can reach it, so that a program ended by a signal does not
// leave it behind.
//
// CreateTemporaryFile notes the file's host path as soon as the file exists; the program calls
// ForgetPrivateFile once it has placed the file (56h) or deleted it. A program that installs
// RemovePrivateFileOnSignal has the noted file deleted when SIGTERM, SIGINT or SIGHUP ends it,
// and then ends by that signal as it would have. Left behind all the same: a file the signal
// finds half-placed (during 56h itself: the name is then there, or the private file with it),
// and anything SIGKILL interrupts.
#pragma once

namespace dos {

// Installs the handler for SIGTERM, SIGINT and SIGHUP.
void RemovePrivateFileOnSignal();

// The private file noted last is placed or deleted: a signal leaves nothing to remove.
void ForgetPrivateFile();

// Notes the host path of a private file just made (used by CreateTemporaryFile). A path too
// long for the record is not noted.
void NotePrivateFile(const char* hostPath);

}  // namespace dos
