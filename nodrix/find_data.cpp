/*
 * Defines the record through which a find-first hands SemaphoreAge its stamp.
 */
#include "nodrix/find_data.h"

PluginFindData findData;
