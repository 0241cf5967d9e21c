// What a DOS service answers: done (carry clear), or the DOS error code of the failure (carry
// set, the code in AX), in the platform's one result type. It is [[nodiscard]], so a caller
// that drops a service's answer does not compile.
//
// The code reads as it does in AX: Code() is kSuccess when the service was done, and an
// outcome compares equal to its code, so a caller of the programs' own logic keeps the plain
// DOS reading:
//
//   if (dos::FindFirst(pattern, 0) != dos::kSuccess) return 0;
//   const dos::ErrorCode code = dos::OpenFile(name, mode, handle).Code();
//
// A service builds its answer from a code: kSuccess gives a done outcome, any other the error.
#pragma once

#include <iosfwd>
#include <type_traits>

#include "platform/dos/dos_error.h"
#include "platform/result/result.h"

namespace dos {

// The failure of a DOS service: a code other than kSuccess.
struct DosError {
    ErrorCode code;
};

class [[nodiscard]] ServiceResult : public platform::Result<void, DosError> {
    using Base = platform::Result<void, DosError>;

public:
    ServiceResult() = default;
    ServiceResult(ErrorCode code) : Base(code == kSuccess ? Base() : Base(DosError{code})) {}

    // kSuccess when done, else the error's code: what AX holds after the call.
    ErrorCode Code() const { return Ok() ? kSuccess : Error().code; }

    friend bool operator==(const ServiceResult& outcome, ErrorCode code) {
        return outcome.Code() == code;
    }
};

// Writes the outcome as its code, so that a test's failed comparison shows the number.
void PrintTo(const ServiceResult& outcome, std::ostream* out);

// The services are on the programs' hot path: an answer is a small value, copied as it is.
static_assert(std::is_trivially_copyable_v<ServiceResult>);
static_assert(sizeof(ServiceResult) <= 2 * sizeof(ErrorCode));

}  // namespace dos
