// Handling one name or pattern: every file that it matches, or the name itself when nothing
// matches, is touched.
#pragma once

// Processes the name or pattern in the name buffer: its line end is removed, it is upper-cased
// and looked up with Find First (attribute 0). Each match is touched under the pattern's
// directory part followed by the found name, in the order DOS returns them; with no match the
// name is touched as it stands (a missing plain name is created).
void ProcessName();
