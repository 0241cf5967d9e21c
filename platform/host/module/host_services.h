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
// definition that differs does not compile).
SlotMultiply::Signature HostMultiply;
SlotModulo::Signature HostModulo;
SlotSendText::Signature HostSendText;
SlotUpperCase::Signature HostUpperCase;
SlotCallDos::Signature HostCallDos;
SlotFindFirst::Signature HostFindFirst;
SlotDeleteFile::Signature HostDeleteFile;
SlotDecimalValue::Signature HostDecimalValue;
SlotCopyBytes::Signature HostCopyBytes;
SlotCopyText::Signature HostCopyText;
SlotCopyTextMax::Signature HostCopyTextMax;
SlotAppendText::Signature HostAppendText;
SlotFindCharacter::Signature HostFindCharacter;
SlotFillBytes::Signature HostFillBytes;
SlotTextLength::Signature HostTextLength;
SlotAfterEnterPrompt::Signature HostAfterEnterPrompt;
SlotLogoffFinish::Signature HostLogoffFinish;
SlotShowFile::Signature HostShowFile;
SlotLogoffStart::Signature HostLogoffStart;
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
