// The host path's state told from the session's start.
#include <gtest/gtest.h>
