// The probe module's call counter: a static inside an inline function, the kind of symbol that
// GCC would mark STB_GNU_UNIQUE (pinning the module in memory) without -fno-gnu-unique.
#pragma once

inline long& ProbeCallCount() {
    static long count = 0;
    return count;
}
