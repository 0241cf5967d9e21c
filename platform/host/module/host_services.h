// The plug-in's side of the host: typed calls of the service slots it uses, the host variables,
// the real-mode memory and interrupt flag, and the host exit. Valid only during a call of the
// module's entry.
#pragma once

#include <cstdint>

#include "../plugin_abi.h"

// Supplied by the plug-in: the frame calls it on every entry. It ends through HostExit.
void PluginMain(std::int16_t argc, char** argv);

// Ends the current plug-in call from any call depth; the entry returns code to the host
// (kStayResident or kFinished).
[[noreturn]] void HostExit(std::uint16_t code);

std::int32_t HostMultiply(std::int32_t a, std::int32_t b);                 // slot 0
std::int32_t HostModulo(std::int32_t a, std::int32_t b);                   // slot 2
void HostSendText(const char* text);                                       // slot 27
std::int16_t HostUpperCase(std::int16_t character);                        // slot 50
void HostCallDos(PluginRegisters* in, PluginRegisters* out);               // slot 54
std::int16_t HostFindFirst(const char* path, std::int16_t attributes, PluginFindData* found);  // 56
std::int16_t HostDeleteFile(const char* path);                             // slot 63
std::int16_t HostDecimalValue(const char* text);                           // slot 73
void* HostCopyBytes(void* destination, const void* source, std::int16_t n);  // slot 87
char* HostCopyText(char* destination, const char* source);                 // slot 89
char* HostCopyTextMax(char* destination, const char* source, std::int16_t n);  // slot 90
char* HostAppendText(char* destination, const char* source);               // slot 91
char* HostFindCharacter(const char* text, std::int16_t character);         // slot 100
void* HostFillBytes(void* destination, std::int16_t value, std::int16_t n);  // slot 104
std::uint16_t HostTextLength(const char* text);                            // slot 105
void HostAfterEnterPrompt();                                               // slot 132
void HostLogoffFinish();                                                   // slot 136
std::int16_t HostShowFile(const char* path, const char* extra);            // slot 159
void HostLogoffStart(const char* name, const char* extra);                 // slot 160
std::uint8_t HostReadConfig(const char* argv0, const char* key, char* buffer, std::int16_t size);  // 193

// The table handed over by the current call.
const ServiceTable* CurrentServices();

// Slot 135: one log line, printf-style. A template so that the arguments reach the host's
// variadic service as they are (%ld/%lu take std::int32_t/std::uint32_t, %s a text).
template <typename... Args>
void HostLog(std::int16_t selector, const char* format, Args... args) {
    reinterpret_cast<Slot135Log>(CurrentServices()->slot[135])(selector, format, args...);
}

// Host variables (the variable block).
const char* HostCallerName();  // entry 0, byte 4
const char* HostMenuName();    // entry 10
const char* HostPath();        // entry 13

// Real-mode memory as a far pointer reaches it (null where the host keeps nothing), and the
// interrupt flag around a short critical section.
void* RealModeAddress(std::uint16_t segment, std::uint16_t offset);
void DisableInterrupts();
void EnableInterrupts();
