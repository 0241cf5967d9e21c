// The configuration step of a call: the keys of settingsKeys read through the host.
#pragma once

// Reads every key of settingsKeys (nodrix/settings.h), in its order, from the host's
// configuration under section (argv[0]) into settings, filling in the defaults. Fields that the
// reads leave alone keep what they held.
void ReadSettings(const char* section);
