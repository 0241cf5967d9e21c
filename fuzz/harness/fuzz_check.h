// A property check inside a harness: a broken property is a finding, reported like a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                               \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__,        \
                         #condition);                                                       \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)
