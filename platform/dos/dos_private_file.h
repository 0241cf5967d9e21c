// The private file of 5Ah (CreateTemporaryFile) that has not been given its name or deleted
// yet, kept where a signal handler can reach it, so that a program ended by a signal does not
// leave it behind.
//
// A program that calls RemovePrivateFileOnSignal has every private file noted from the moment
// it exists: 5Ah holds the signals that end a process back from before its create until the
// file is noted (two host calls per private file, none without that call), and at the first
// private file the handler is installed for each of those signals that is not ignored. The
// program calls ForgetPrivateFile once it has placed the file (56h) or deleted it. A signal
// whose default action ends the process then deletes the noted file and ends the program by
// that signal as it would have (a core dump where it dumps one). Left behind all the same: a
// file the signal finds half-placed (during 56h itself: the name is then there, or the private
// file with it), a file noted when the program faults on its own (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGTRAP, SIGSYS raised by the program's own instruction: its memory is not to be
// trusted then, and the core shows it as it was), and anything SIGKILL interrupts. Files made
// without a name (CreateUnnamedFileFor) need none of this.
#pragma once

namespace dos {

// Asks that private files be removed when a signal ends the program (see above).
void RemovePrivateFileOnSignal();

// The private file noted last is placed or deleted: a signal leaves nothing to remove.
void ForgetPrivateFile();

// Notes the host path of a private file just made (used by CreateTemporaryFile). A path too
// long for the record is not noted.
void NotePrivateFile(const char* hostPath);

// Holds the signals that end the process back, from before a private file's create until it is
// noted, in a program that called RemovePrivateFileOnSignal (nothing otherwise); a signal that
// comes meanwhile acts once the hold ends. Holds do not nest.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    bool held_ = false;
};

}  // namespace dos
