// Opening or creating one file, giving it the shifted stamp, and reporting the outcome.
#pragma once

// Opens name (creating it as an empty file when it does not exist), sets its date and time to
// vokRun.shiftedStamp, reports the outcome through ReportFile and closes the file. Every
// failure ends in a result line; nothing is returned.
void TouchFile(const char* name);
