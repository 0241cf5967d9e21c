// The plug-in's one static record of configuration and per-call state, and the constants that
// stand beside it.
#pragma once

#include <cstdint>

// Fields in the order the plug-in has always kept them. Everything but badNameFlag and
// semaName lasts as long as the host keeps the plug-in loaded.
struct Settings {
    std::uint16_t residentLogged;  // non-zero once the start lines have been written
    std::uint8_t residentFlag;     // stay loaded after the call ("resident")
    std::uint8_t logFlag;          // write the verbose log lines ("Log")
    std::uint8_t pressEnterFlag;   // stuff Enter after the message file ("PressEnter")
    char valueBuffer[8];           // values of "resident", "Log", "PressEnter", "MaxSemaAge"
    char showFName[13];            // message file name ("ShowFName")
    std::uint16_t maxSemaAge;      // minutes ("MaxSemaAge")
    char semaName[13];             // tmp semaphore name of the current call
    char staticSemaName[13];       // static semaphore name, empty for none ("NodrixEVERSema")
    char defaultSemaName[13];      // tmp name when the command line gives none ("NodrixSema")
    std::uint8_t badNameFlag;      // the command line's name holds an illegal character
    const char* checkedName;       // semaphore name last checked by the semaphore evaluation
};

extern Settings settings;

// "1.00.s": fills the first %s of the start line and of the bad-name line.
extern const char versionText[];

// Code-page 437 letters and their plain replacements, position for position (o-umlaut, a-umlaut,
// u-umlaut, alpha, sharp s -> O A U A B); the sixth pair is the two terminators.
extern const char substituteFrom[6];
extern const char substituteTo[6];

// Characters a tmp semaphore name given on the command line may not hold.
extern const char illegalCharacters[];
