/*
 * Streams an outcome's Code() to out, which must not be null.
 */
#include "dos_outcome.h"

#include <ostream>

namespace dos {

void PrintTo(const Outcome& outcome, std::ostream* out) { *out << outcome.Code(); }

}  // namespace dos
