// The one find record that the host's find-first service fills for the plug-in.
#pragma once

#include "platform/host/plugin_abi.h"

// Filled by every find-first of the plug-in; the semaphore age reads the stamp the most recent
// search left here.
extern PluginFindData findData;
