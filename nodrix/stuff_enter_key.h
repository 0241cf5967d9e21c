// Putting one Enter keystroke into the BIOS keyboard type-ahead ring.
#pragma once

// With pressEnterFlag, stores 0x1C0D (character 0x0D, scan code 0x1C) at the ring's tail and
// advances the tail, with the keyboard handler held off. A full ring, or one the host does not
// map, is left untouched.
void StuffEnterKey();
