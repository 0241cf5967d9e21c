// The configuration step of a call: seven keys read through the host.
#pragma once

// Reads "resident", "Log", "ShowFName", "PressEnter", "NodrixSema", "NodrixEVERSema" and
// "MaxSemaAge" from the host's configuration under section (argv[0]) into settings, filling in
// the defaults. Fields that the reads leave alone keep what they held.
void ReadSettings(const char* section);
