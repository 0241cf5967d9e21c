#include "nodrix/settings.h"

// Every field starts with the value its declaration gives.
Settings settings;

const char versionText[] = "1.00.s";

const char substituteFrom[6] = {'\x94', '\x84', '\x81', '\xE0', '\xE1', '\0'};
const char substituteTo[6] = {'O', 'A', 'U', 'A', 'B', '\0'};

const char illegalCharacters[] = ":\\/,-;";
