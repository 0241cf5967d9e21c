// Upper-casing of names as the touch tool does it.
#pragma once

// Turns each a to z in text into A to Z; every other byte, code-page letters included, stays.
void UpperCaseName(char* text);
