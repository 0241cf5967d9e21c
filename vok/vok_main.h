// The touch run from start to end.
#pragma once

// Runs the tool on its command line (argv[0] the program, argv[1] the name argument, argv[2]
// the minutes argument); argv[1] is upper-cased in place. Returns 0 when the run reached its
// end; the other exit codes (255 wrong command line, 100 unusable listfile, 99 unusable time)
// end the program through the console instead. Expects a zeroed run state.
int VokMain(int argc, char** argv);
