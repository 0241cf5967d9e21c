// The binary interface between the BBS host and a plug-in module: what the host hands over when
// it calls the module's entry, and the signature of each service slot. Both sides include this
// header; nothing else is shared between them.
#pragma once

#include <cstdint>

extern "C" {

inline constexpr int kServiceSlotCount = 256;
inline constexpr int kHostVariableCount = 36;

// A slot holds a function of its own signature (below), stored as this untyped pointer and
// called through a cast to that signature. An empty slot holds a host function that ends the
// plug-in call and logs the slot's number.
using HostService = void (*)();

struct ServiceTable {
    HostService slot[kServiceSlotCount];
};

// Pointers to host variables. Entry 0: the caller record, the caller's name being the text at
// its byte 4. Entry 10: the menu name. Entry 13: the host path, which ends with a directory
// separator. Entries the host does not fill are null.
struct VariableBlock {
    void* entry[kHostVariableCount];
};
inline constexpr int kVarCallerRecord = 0;
inline constexpr int kVarMenuName = 10;
inline constexpr int kVarHostPath = 13;
inline constexpr int kCallerNameOffset = 4;

// Register record of the DOS-call service (slot 54): ax..dx with byte halves (low byte first),
// si, di, cflag (bit 0 = carry), flags.
struct PluginRegisters {
    std::uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
static_assert(sizeof(PluginRegisters) == 16);

// The DOS find record of 43 bytes filled by find-first (slot 56).
#pragma pack(push, 1)
struct PluginFindData {
    std::uint8_t reserved[21];
    std::uint8_t attribute;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t size;
    char name[13];
};
#pragma pack(pop)
static_assert(sizeof(PluginFindData) == 43);

// What the PC around the host offers a module besides the service table: real-mode memory
// (segment:offset mapped onto the host's copy, as a far pointer would reach it; null outside
// what the host keeps) and the interrupt flag (while it is clear, the keyboard handler holds
// off; the pair must stay short).
struct HostPlatform {
    std::uint32_t version;
    void* (*mapRealModeAddress)(std::uint16_t segment, std::uint16_t offset);
    void (*disableInterrupts)();
    void (*enableInterrupts)();
};
inline constexpr std::uint32_t kHostPlatformVersion = 1;

// The module's entry, exported under kModuleEntryName. Returns 0xFFFF to stay loaded with its
// static data, 0 when finished.
using ModuleEntry = std::uint16_t (*)(const ServiceTable* services, const VariableBlock* variables,
                                      const HostPlatform* platform, std::int16_t argc, char** argv);
inline constexpr const char* kModuleEntryName = "bbs_module_entry";

inline constexpr std::uint16_t kStayResident = 0xFFFF;
inline constexpr std::uint16_t kFinished = 0;

// Service slot signatures. Texts are zero-terminated; int16/int32 are signed. The log (135)
// formats %s (a text), %ld (int32_t), %lu (uint32_t) and %%; int32 arguments travel as 32-bit
// values through the variadic call.
using Slot0Multiply = std::int32_t (*)(std::int32_t a, std::int32_t b);
using Slot2Modulo = std::int32_t (*)(std::int32_t a, std::int32_t b);
using Slot27SendText = void (*)(const char* text);
using Slot50UpperCase = std::int16_t (*)(std::int16_t character);
using Slot54CallDos = void (*)(PluginRegisters* in, PluginRegisters* out);
using Slot56FindFirst = std::int16_t (*)(const char* path, std::int16_t attributes, PluginFindData* found);
using Slot63DeleteFile = std::int16_t (*)(const char* path);
using Slot73DecimalValue = std::int16_t (*)(const char* text);
using Slot87CopyBytes = void* (*)(void* destination, const void* source, std::int16_t n);
using Slot89CopyText = char* (*)(char* destination, const char* source);
using Slot90CopyTextMax = char* (*)(char* destination, const char* source, std::int16_t n);
using Slot91AppendText = char* (*)(char* destination, const char* source);
using Slot100FindCharacter = char* (*)(const char* text, std::int16_t character);
using Slot104FillBytes = void* (*)(void* destination, std::int16_t value, std::int16_t n);
using Slot105TextLength = std::uint16_t (*)(const char* text);
using Slot132AfterEnterPrompt = void (*)();
using Slot135Log = void (*)(std::int16_t selector, const char* format, ...);
using Slot136LogoffFinish = void (*)();
using Slot159ShowFile = std::int16_t (*)(const char* path, const char* extra);
using Slot160LogoffStart = void (*)(const char* name, const char* extra);
using Slot193ReadConfig = std::uint8_t (*)(const char* argv0, const char* key, char* buffer, std::int16_t size);

}  // extern "C"
