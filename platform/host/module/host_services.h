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

// The typed calls of the service slots, declared with the signatures of plugin_abi.h (a
// definition that differs does not compile); each comment names the call's slot. Every host
// serves these (ServedSlotsOfVersion1); a slot added later is called only after HostServes.
SlotMultiply::Signature HostMultiply;                // slot 0: a × b
SlotModulo::Signature HostModulo;                    // slot 2: a mod b
SlotSendText::Signature HostSendText;                // slot 27: the text to the caller
SlotUpperCase::Signature HostUpperCase;              // slot 50: upper case of the low byte
SlotCallDos::Signature HostCallDos;                  // slot 54: a DOS function by registers
SlotFindFirst::Signature HostFindFirst;              // slot 56: find-first, 0 when found
SlotDeleteFile::Signature HostDeleteFile;            // slot 63: delete, 0 when deleted
SlotDecimalValue::Signature HostDecimalValue;        // slot 73: decimal value of a text
SlotCopyBytes::Signature HostCopyBytes;              // slot 87: copies n bytes
SlotCopyText::Signature HostCopyText;                // slot 89: copies a text
SlotCopyTextMax::Signature HostCopyTextMax;          // slot 90: copies at most n characters
SlotAppendText::Signature HostAppendText;            // slot 91: appends a text
SlotFindCharacter::Signature HostFindCharacter;      // slot 100: first place of a character
SlotFillBytes::Signature HostFillBytes;              // slot 104: fills n bytes
SlotTextLength::Signature HostTextLength;            // slot 105: length of a text
SlotAfterEnterPrompt::Signature HostAfterEnterPrompt;  // slot 132: after the Enter prompt
SlotLogoffFinish::Signature HostLogoffFinish;        // slot 136: second logoff call
SlotShowFile::Signature HostShowFile;                // slot 159: shows a file, 2 = not shown
SlotLogoffStart::Signature HostLogoffStart;          // slot 160: first logoff call
// Slot 193: reads key in the configuration section named argv0 (the module's argv[0]). Non-zero:
// the value and its terminator are in buffer. 0: the key is missing, or its value does not fit
// in size - 1 characters (refused, never cut; the host logs a warning), or there is no buffer;
// the buffer then holds an empty text (when size is at least 1).
SlotReadConfig::Signature HostReadConfig;

// The host's interface version (HostPlatform::version; 0 outside a call of the entry).
std::uint32_t HostInterfaceVersion();

// True when the host of the current call serves slot number: from the host's served-slot
// bitmap, or, for a host of version 1, which has none, from the slots every such host served.
// A plug-in that calls a slot added after version 1 asks first; an empty slot ends the call.
bool HostServes(int slot);

// The table handed over by the current call.
const ServiceTable* CurrentServices();

// The current table's function of slot, typed by its signature.
template <typename Slot>
typename Slot::Signature* ServiceOf() {
    return reinterpret_cast<typename Slot::Signature*>(CurrentServices()->slot[Slot::kNumber]);
}

// Slot 135: one log line, printf-style. A template so that the arguments reach the host's
// variadic service as they are (%ld/%lu take std::int32_t/std::uint32_t, %s a text).
template <typename... Args>
void HostLog(std::int16_t selector, const char* format, Args... args) {
    ServiceOf<SlotLog>()(selector, format, args...);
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
