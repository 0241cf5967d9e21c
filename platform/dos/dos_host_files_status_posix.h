// Between the host's own stat records and the layer's value types, for the `_posix` files.
#pragma once

#include <sys/stat.h>

#include <ctime>

#include "dos_host_files.h"

namespace dos {

HostTime HostTimeOf(const timespec& time);
HostStatus HostStatusOf(const struct stat& st);
timespec TimespecOf(const HostTime& time);

}  // namespace dos
