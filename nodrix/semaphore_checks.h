// Judging the two semaphore files in the host path by their size and stamp.
#pragma once

#include <cstdint>

// 1 when name is not empty and names an ordinary file of size 0 in the host path; findData then
// describes it. 0 otherwise.
std::uint8_t IsEmptySemaphore(const char* name);

// Current time minus the stamp of the file the last find-first found, in seconds. Returns 1,
// or 0 when either stamp lies outside the calendar range; age is 0 then.
std::uint8_t SemaphoreAge(std::int32_t& age);

// Deletes name in the host path. Returns 1 when it was deleted; 0 after logging
// "Unable to remove [name]! No further action!".
std::uint8_t RemoveSemaphore(const char* name);

// 1 when the tmp semaphore name is fresh (0 <= age <= maximum age); it is not deleted here. A
// future one is logged with logFlag; an outdated one is deleted and logged. Sets checkedName.
std::uint8_t CheckTmpSemaphore(const char* name);

// 1 when the static semaphore name is fresh. Never deletes it; logs fresh and future ones with
// logFlag. Sets checkedName once the file's age is known.
std::uint8_t CheckStaticSemaphore(const char* name);
