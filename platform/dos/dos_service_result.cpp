/*
 * Prints a service's outcome; defined here so the header needs only <iosfwd>.
 */
#include "dos_service_result.h"

#include <ostream>

namespace dos {

// A done outcome prints kSuccess; out must not be null.
void PrintTo(const ServiceResult& outcome, std::ostream* out) { *out << outcome.Code(); }

}  // namespace dos
