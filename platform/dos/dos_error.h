// DOS error codes, as interrupt 21h returns them in AX with the carry flag set.
#pragma once

#include <cstdint>

namespace dos {

using ErrorCode = std::uint16_t;

inline constexpr ErrorCode kSuccess = 0;
inline constexpr ErrorCode kInvalidFunction = 1;
inline constexpr ErrorCode kFileNotFound = 2;
inline constexpr ErrorCode kPathNotFound = 3;
inline constexpr ErrorCode kTooManyOpenFiles = 4;
inline constexpr ErrorCode kAccessDenied = 5;
inline constexpr ErrorCode kInvalidHandle = 6;
inline constexpr ErrorCode kInvalidAccessCode = 12;
inline constexpr ErrorCode kInvalidData = 13;
inline constexpr ErrorCode kInvalidDrive = 15;
inline constexpr ErrorCode kNotSameDevice = 17;
inline constexpr ErrorCode kNoMoreFiles = 18;
inline constexpr ErrorCode kWriteFault = 29;
inline constexpr ErrorCode kReadFault = 30;
// General failure; 56h answers it when it cannot tell whether the file was put in place (the
// server did not say, and cannot be asked).
inline constexpr ErrorCode kGeneralFailure = 31;
inline constexpr ErrorCode kSharingViolation = 32;
inline constexpr ErrorCode kDiskFull = 39;
inline constexpr ErrorCode kFileExists = 80;

}  // namespace dos
