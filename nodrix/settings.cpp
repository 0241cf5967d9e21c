#include "nodrix/settings.h"

Settings settings = {
    0,        // residentLogged
    0,        // residentFlag
    0,        // logFlag
    1,        // pressEnterFlag
    {},       // valueBuffer
    {},       // showFName
    0,        // maxSemaAge
    {},       // semaName
    {},       // staticSemaName
    {},       // defaultSemaName
    0,        // badNameFlag
    nullptr,  // checkedName
};

const char versionText[] = "1.00.s";

const char substituteFrom[6] = {'\x94', '\x84', '\x81', '\xE0', '\xE1', '\0'};
const char substituteTo[6] = {'O', 'A', 'U', 'A', 'B', '\0'};

const char illegalCharacters[] = ":\\/,-;";
