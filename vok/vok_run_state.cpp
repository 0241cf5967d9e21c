/*
 * Defines the run's static record and its reset.
 */
#include "vok/vok_run_state.h"

#include <cstring>

VokRunState vokRun;

// The byte fill closes nothing; open handles are just overwritten.
void ResetVokRun() { std::memset(&vokRun, 0, sizeof vokRun); }
