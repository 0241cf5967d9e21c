// The plug-in's one static record of configuration and per-call state, the table of the keys
// that fill it, and the constants that stand beside it.
#pragma once

#include <cstddef>
#include <cstdint>

// Fields in the order the plug-in has always kept them, each with its value at load. Everything
// but badNameFlag and semaName lasts as long as the host keeps the plug-in loaded.
struct Settings {
    std::uint16_t residentLogged = 0;  // non-zero once the start lines have been written
    std::uint8_t residentFlag = 0;     // stay loaded after the call ("resident")
    std::uint8_t logFlag = 0;          // write the verbose log lines ("Log")
    std::uint8_t pressEnterFlag = 1;   // stuff Enter after the message file ("PressEnter")
    char valueBuffer[8] = {};          // values of "resident", "Log", "PressEnter", "MaxSemaAge"
    char showFName[13] = {};           // message file name ("ShowFName")
    std::uint16_t maxSemaAge = 0;      // minutes ("MaxSemaAge")
    char semaName[13] = {};            // tmp semaphore name of the current call
    char staticSemaName[13] = {};      // static semaphore name, empty for none ("NodrixEVERSema")
    char defaultSemaName[13] = {};     // tmp name when the command line gives none ("NodrixSema")
    std::uint8_t badNameFlag = 0;      // the command line's name holds an illegal character
    const char* checkedName = nullptr; // semaphore name last checked by the semaphore evaluation
};

extern Settings settings;

// How ReadSettings judges a key's value once the host has stored it. Yes/no values are judged
// by their first character with bit 5 cleared, so exactly the upper- and lower-case letter
// qualify and an empty value never does.
enum class Judged : std::uint8_t {
    answerAndLetter,  // flag := 0 if the host reports the key present and the value begins with
                      // letter; otherwise 1. The only read whose answer counts.
    letterSets,       // flag := 1 if the value begins with letter; otherwise unchanged
    letterClears,     // flag := 0 if the value begins with letter; otherwise unchanged
    text,             // the buffer is the setting; an empty one gets defaultText (if any)
    minutes,          // a non-empty value sets number to the low 16 bits of its decimal value;
                      // a number that is then 0 becomes defaultNumber
};

// Where a read stores its value, and the most it may store there, terminator included.
struct KeyBuffer {
    char* text;
    std::int16_t size;
};

// The buffer of a read with its size, which must fit the field: a row whose size is larger
// does not compile.
template <std::int16_t Size, std::size_t FieldSize>
constexpr KeyBuffer Into(char (&field)[FieldSize]) {
    static_assert(Size >= 1 && static_cast<std::size_t>(Size) <= FieldSize,
                  "a key's size must fit the field it is read into");
    return KeyBuffer{field, Size};
}

// One configuration key: what ReadSettings passes to the host, and what it does with the value.
struct SettingsKey {
    const char* key;  // as the configuration spells it
    KeyBuffer buffer;
    Judged judged;
    char letter = '\0';                 // answerAndLetter, letterSets, letterClears
    std::uint8_t* flag = nullptr;       // answerAndLetter, letterSets, letterClears
    std::uint16_t* number = nullptr;    // minutes
    const char* defaultText = nullptr;  // text: put into an empty buffer; nullptr for none
    std::uint16_t defaultNumber = 0;    // minutes
};

// The keys in the order ReadSettings reads them, one read each. valueBuffer is shared and never
// cleared before or between its reads, so a key the host leaves untouched sees the value of the
// read before it. A new key is a row here and its field in Settings.
inline constexpr SettingsKey settingsKeys[] = {
    {.key = "resident", .buffer = Into<4>(settings.valueBuffer), .judged = Judged::answerAndLetter,
     .letter = 'N', .flag = &settings.residentFlag},
    {.key = "Log", .buffer = Into<4>(settings.valueBuffer), .judged = Judged::letterSets,
     .letter = 'Y', .flag = &settings.logFlag},
    {.key = "ShowFName", .buffer = Into<13>(settings.showFName), .judged = Judged::text,
     .defaultText = "USERREAD.NOW"},
    {.key = "PressEnter", .buffer = Into<4>(settings.valueBuffer), .judged = Judged::letterClears,
     .letter = 'N', .flag = &settings.pressEnterFlag},
    {.key = "NodrixSema", .buffer = Into<13>(settings.defaultSemaName), .judged = Judged::text,
     .defaultText = "NODRIX.NOW"},
    {.key = "NodrixEVERSema", .buffer = Into<13>(settings.staticSemaName), .judged = Judged::text},
    {.key = "MaxSemaAge", .buffer = Into<8>(settings.valueBuffer), .judged = Judged::minutes,
     .number = &settings.maxSemaAge, .defaultNumber = 120},
};

// "1.00.s": fills the first %s of the start line and of the bad-name line.
extern const char versionText[];

// Code-page 437 letters and their plain replacements, position for position (o-umlaut, a-umlaut,
// u-umlaut, alpha, sharp s -> O A U A B); the sixth pair is the two terminators.
extern const char substituteFrom[6];
extern const char substituteTo[6];

// Characters a tmp semaphore name given on the command line may not hold.
extern const char illegalCharacters[];
