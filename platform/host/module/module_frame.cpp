// The plug-in side of the host's binary interface: the module's exported entry, which keeps what
// the host hands over for the length of the call and runs PluginMain, and the typed calls of
// the service slots (each through its slot's entry in plugin_abi.h, so number and signature
// come from there).
//
// HostExit ends the call from any depth by a long jump back to the entry. Plug-in code is
// procedural and keeps no objects with destructors on its stack, so the jump skips nothing that
// would have to run; it costs a fraction of an exception's unwinding, which a resident module
// pays on every call. Anything that unwinds through the entry (the host ending a call to an
// empty slot by its own exception) is not caught here: it belongs to the host.
//
// The jump stays although the platform layers answer with platform::Result everywhere else:
// the plug-in interface needs it. HostExit is the plug-in's way to end its call (the DOS
// program's exit, in effect), not a failure report, and the plug-in's frames between it and
// the entry have no result to pass back.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "platform/host/module/host_services.h"

namespace {

const ServiceTable* currentServices = nullptr;
const VariableBlock* currentVariables = nullptr;
const HostPlatform* currentPlatform = nullptr;
std::jmp_buf* currentExitPoint = nullptr;  // where HostExit jumps to: the entry of this call
std::uint16_t exitCode = kFinished;

// Restores the previous call's pointers however the call ends.
class CallScope {
public:
    CallScope(const ServiceTable* s, const VariableBlock* v, const HostPlatform* p, std::jmp_buf* e)
        : services_(currentServices), variables_(currentVariables), platform_(currentPlatform),
          exitPoint_(currentExitPoint) {
        currentServices = s;
        currentVariables = v;
        currentPlatform = p;
        currentExitPoint = e;
    }
    ~CallScope() {
        currentServices = services_;
        currentVariables = variables_;
        currentPlatform = platform_;
        currentExitPoint = exitPoint_;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    const ServiceTable* services_;
    const VariableBlock* variables_;
    const HostPlatform* platform_;
    std::jmp_buf* exitPoint_;
};

const char* VariableText(int entry) {
    if (currentVariables == nullptr) return nullptr;
    return static_cast<const char*>(currentVariables->entry[entry]);
}

}  // namespace

// The entry has the ABI's entry type (a definition that differs does not compile).
extern "C" std::remove_pointer_t<ModuleEntry> bbs_module_entry;

// Runs PluginMain with the host's table, variables and platform. Returns the code given to
// HostExit, or kFinished when PluginMain returns on its own.
extern "C" __attribute__((visibility("default"))) std::uint16_t bbs_module_entry(
    const ServiceTable* services, const VariableBlock* variables, const HostPlatform* platform,
    std::int16_t argc, char** argv) {
    std::jmp_buf exitPoint;
    CallScope scope(services, variables, platform, &exitPoint);
    if (setjmp(exitPoint) != 0) return exitCode;
    PluginMain(argc, argv);
    return kFinished;
}

[[noreturn]] void HostExit(std::uint16_t code) {
    if (currentExitPoint == nullptr) std::abort();  // not inside a call of the entry
    exitCode = code;
    std::longjmp(*currentExitPoint, 1);
}

const ServiceTable* CurrentServices() { return currentServices; }

std::uint32_t HostInterfaceVersion() {
    return currentPlatform == nullptr ? 0 : currentPlatform->version;
}

bool HostServes(int slot) {
    if (slot < 0 || slot >= kServiceSlotCount || currentPlatform == nullptr) return false;
    // servedSlots is read only from a host whose record has it.
    if (currentPlatform->version >= kHostPlatformServedSlotsVersion) {
        return (currentPlatform->servedSlots[slot / 32] >> (slot % 32) & 1U) != 0;
    }
    return ServedSlotsOfVersion1::HasNumber(slot);
}

std::int32_t HostMultiply(std::int32_t a, std::int32_t b) {
    return ServiceOf<SlotMultiply>()(a, b);
}
std::int32_t HostModulo(std::int32_t a, std::int32_t b) {
    return ServiceOf<SlotModulo>()(a, b);
}
void HostSendText(const char* text) { ServiceOf<SlotSendText>()(text); }
std::int16_t HostUpperCase(std::int16_t character) {
    return ServiceOf<SlotUpperCase>()(character);
}
void HostCallDos(PluginRegisters* in, PluginRegisters* out) { ServiceOf<SlotCallDos>()(in, out); }
std::int16_t HostFindFirst(const char* path, std::int16_t attributes, PluginFindData* found) {
    return ServiceOf<SlotFindFirst>()(path, attributes, found);
}
std::int16_t HostDeleteFile(const char* path) { return ServiceOf<SlotDeleteFile>()(path); }
std::int16_t HostDecimalValue(const char* text) { return ServiceOf<SlotDecimalValue>()(text); }
void* HostCopyBytes(void* destination, const void* source, std::int16_t n) {
    return ServiceOf<SlotCopyBytes>()(destination, source, n);
}
char* HostCopyText(char* destination, const char* source) {
    return ServiceOf<SlotCopyText>()(destination, source);
}
char* HostCopyTextMax(char* destination, const char* source, std::int16_t n) {
    return ServiceOf<SlotCopyTextMax>()(destination, source, n);
}
char* HostAppendText(char* destination, const char* source) {
    return ServiceOf<SlotAppendText>()(destination, source);
}
char* HostFindCharacter(const char* text, std::int16_t character) {
    return ServiceOf<SlotFindCharacter>()(text, character);
}
void* HostFillBytes(void* destination, std::int16_t value, std::int16_t n) {
    return ServiceOf<SlotFillBytes>()(destination, value, n);
}
std::uint16_t HostTextLength(const char* text) { return ServiceOf<SlotTextLength>()(text); }
void HostAfterEnterPrompt() { ServiceOf<SlotAfterEnterPrompt>()(); }
void HostLogoffFinish() { ServiceOf<SlotLogoffFinish>()(); }
std::int16_t HostShowFile(const char* path, const char* extra) {
    return ServiceOf<SlotShowFile>()(path, extra);
}
void HostLogoffStart(const char* name, const char* extra) {
    ServiceOf<SlotLogoffStart>()(name, extra);
}
std::uint8_t HostReadConfig(const char* argv0, const char* key, char* buffer, std::int16_t size) {
    return ServiceOf<SlotReadConfig>()(argv0, key, buffer, size);
}

const char* HostCallerName() {
    const char* record = VariableText(kVarCallerRecord);
    return record == nullptr ? nullptr : record + kCallerNameOffset;
}
const char* HostMenuName() { return VariableText(kVarMenuName); }
const char* HostPath() { return VariableText(kVarHostPath); }

void* RealModeAddress(std::uint16_t segment, std::uint16_t offset) {
    if (currentPlatform == nullptr || currentPlatform->mapRealModeAddress == nullptr) return nullptr;
    return currentPlatform->mapRealModeAddress(segment, offset);
}
void DisableInterrupts() {
    if (currentPlatform != nullptr && currentPlatform->disableInterrupts != nullptr) {
        currentPlatform->disableInterrupts();
    }
}
void EnableInterrupts() {
    if (currentPlatform != nullptr && currentPlatform->enableInterrupts != nullptr) {
        currentPlatform->enableInterrupts();
    }
}
