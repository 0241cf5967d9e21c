// Checking the tmp semaphore name that the command line gives.
#pragma once

#include <cstdint>

// Upper-cases s in place through the host, replaces the code-page letters of the substitution
// table, and sets settings.badNameFlag when s holds an illegal character (never clears it).
// Both passes cover the whole text. Returns s.
char* SanitiseName(char* s);

// Logs the bad-name line when settings.badNameFlag is set; returns the flag.
std::uint8_t ReportBadName();
