/*
 * Walks to the terminator in place; 'c', 2 past 'a', becomes 'C'.
 */
#include "vok/upper_case.h"

void UpperCaseName(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z') {
            *text = static_cast<char>(*text - 'a' + 'A');
        }
    }
}
