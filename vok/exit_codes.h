// The touch tool's exit codes.
#pragma once

#include <cstdint>

// The run reached its end; single files may still have failed.
inline constexpr std::uint8_t kExitDone = 0;
// The shifted time cannot be put into a DOS stamp (clock unreadable or out of range).
inline constexpr std::uint8_t kExitTimeUnusable = 99;
// The listfile cannot be opened, or it yields no acceptable first line.
inline constexpr std::uint8_t kExitListfileUnusable = 100;
// main only: the run reached its end, but its screen output could not be written (a pipe
// without a reader, a full disk, standard output closed).
inline constexpr std::uint8_t kExitOutputLost = 97;
// The number of arguments is not two.
inline constexpr std::uint8_t kExitWrongCommandLine = 255;
// main only: DOS_DRIVES or DOS_CLOCK cannot be read, so no DOS machine could be set up.
inline constexpr std::uint8_t kExitMachineSetupFailed = 98;
