#include "platform/host/service_table.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "platform/dos/dos_services.h"
#include "platform/host/host_session.h"
#include "platform/host/log_format.h"
#include "platform/host/text_services.h"

namespace host {

namespace {

std::atomic<HostSession*> boundSession{nullptr};

HostSession* Session() { return boundSession.load(); }

// Slot 27.
void ServiceSendText(const char* text) {
    if (HostSession* session = Session(); session != nullptr && text != nullptr) {
        session->SendToCaller(text);
    }
}

// Slot 54: the register record through the DOS layer's function dispatcher.
void ServiceCallDos(PluginRegisters* in, PluginRegisters* out) {
    if (in == nullptr || out == nullptr) return;
    dos::Registers regs{in->ax, in->bx, in->cx, in->dx, in->si, in->di, in->cflag, in->flags};
    dos::RunFunction(regs);
    *out = PluginRegisters{regs.ax, regs.bx, regs.cx, regs.dx, regs.si, regs.di, regs.cflag,
                           regs.flags};
}

// Slot 56: find-first with the disk transfer area switched to a record of the host's own, so
// the module's search leaves the area as it was. 0 when found (record copied), else the DOS
// error code (record untouched).
std::int16_t ServiceFindFirst(const char* path, std::int16_t attributes, PluginFindData* found) {
    if (path == nullptr || found == nullptr) return static_cast<std::int16_t>(dos::kFileNotFound);
    // A path in the session's host path is the host's own directory and a DOS name in it.
    const HostSession* session = Session();
    const std::string hostPath = session != nullptr ? session->Settings().hostPath : "";
    dos::FindRecord record{};
    dos::FindRecord* previous = dos::GetDiskTransferArea();
    dos::SetDiskTransferArea(&record);
    const dos::ErrorCode error =
        dos::FindFirstUnder(hostPath, path, static_cast<std::uint16_t>(attributes)).Code();
    dos::SetDiskTransferArea(previous);
    if (error != dos::kSuccess) return static_cast<std::int16_t>(error);
    static_assert(sizeof record == sizeof *found);
    std::memcpy(found, &record, sizeof record);
    return 0;
}

// Slot 63: 0 when deleted, else the DOS error code.
std::int16_t ServiceDeleteFile(const char* path) {
    if (path == nullptr) return static_cast<std::int16_t>(dos::kFileNotFound);
    const HostSession* session = Session();
    const std::string hostPath = session != nullptr ? session->Settings().hostPath : "";
    return static_cast<std::int16_t>(dos::DeleteFileUnder(hostPath, path).Code());
}

// Slot 132: waits for the caller's Enter when the caller's input is a terminal; returns at once
// otherwise, so a batch session never blocks.
void ServiceAfterEnterPrompt() {
    if (isatty(STDIN_FILENO) != 1) return;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n' && c != '\r') {
    }
}

// The variadic arguments of one log call, taken in the order the format asks for them.
class VariadicLogArguments final : public LogArgumentSource {
public:
    explicit VariadicLogArguments(std::va_list* arguments) : arguments_(arguments) {}
    const char* NextText() override { return va_arg(*arguments_, const char*); }
    // int32_t and uint32_t both travel as a 32-bit int; narrower values are promoted to it.
    std::uint32_t NextBits() override { return va_arg(*arguments_, std::uint32_t); }
    const void* NextPointer() override { return va_arg(*arguments_, const void*); }

private:
    std::va_list* arguments_;
};

// Slot 135. The leading word selects nothing here: every line goes to the one log.
void ServiceLog(std::int16_t, const char* format, ...) {
    HostSession* session = Session();
    if (session == nullptr) return;
    std::va_list arguments;
    va_start(arguments, format);
    VariadicLogArguments source(&arguments);
    std::string text = FormatLogText(format == nullptr ? "(null)" : format, source);
    va_end(arguments);
    session->LogLine(session->ModuleName(), text);
}

// Slot 136.
void ServiceLogoffFinish() {
    if (HostSession* session = Session()) session->FinishLogoff();
}

// Slot 159: the file's bytes to the caller as they stand. 2 when it cannot be opened or read,
// else 0.
std::int16_t ServiceShowFile(const char* path, const char*) {
    HostSession* session = Session();
    if (session == nullptr || path == nullptr) return 2;
    dos::Handle handle = 0;
    if (dos::OpenFileUnder(session->Settings().hostPath, path,
                           dos::kAccessRead | dos::kShareDenyNone, handle) != dos::kSuccess) {
        return 2;
    }
    std::int16_t result = 0;
    char buffer[4096];
    for (;;) {
        std::uint16_t got = 0;
        if (dos::ReadFile(handle, buffer, sizeof buffer, got) != dos::kSuccess) {
            result = 2;
            break;
        }
        if (got == 0) break;
        session->SendToCaller(std::string_view(buffer, got));
    }
    // The file was only read: a failing close changes nothing for the caller.
    static_cast<void>(dos::CloseFile(handle));
    return result;
}

// Slot 160.
void ServiceLogoffStart(const char* name, const char*) {
    if (HostSession* session = Session()) session->RequestLogoff(name == nullptr ? "" : name);
}

// Slot 193.
std::uint8_t ServiceReadConfig(const char* argv0, const char* key, char* buffer,
                               std::int16_t size) {
    HostSession* session = Session();
    if (session == nullptr) {
        if (buffer != nullptr && size >= 1) buffer[0] = '\0';
        return 0;
    }
    return session->ReadConfig(argv0, key, buffer, size);
}

// Every slot without a service: logs the call and ends the module's call.
template <int Slot>
void EmptySlot() {
    if (HostSession* session = Session()) {
        session->LogLine("host", "call to empty service slot " + std::to_string(Slot));
    }
    throw EmptySlotCall{Slot};
}

template <int... Slots>
ServiceTable EmptyTable(std::integer_sequence<int, Slots...>) {
    return ServiceTable{{&EmptySlot<Slots>...}};
}

// Puts service into its slot. The service must have exactly the slot's signature (function
// pointers do not convert), and the slot must be one of the served slots.
template <typename Slot>
void Install(ServiceTable& table, typename Slot::Signature* service) {
    static_assert(ServedSlots::Contains<Slot>(), "a slot missing from ServedSlots");
    table.slot[Slot::kNumber] = reinterpret_cast<HostService>(service);
}

ServiceTable BuildTable() {
    ServiceTable table = EmptyTable(std::make_integer_sequence<int, kServiceSlotCount>{});
    Install<SlotMultiply>(table, &ServiceMultiply);
    Install<SlotModulo>(table, &ServiceModulo);
    Install<SlotSendText>(table, &ServiceSendText);
    Install<SlotUpperCase>(table, &ServiceUpperCase);
    Install<SlotCallDos>(table, &ServiceCallDos);
    Install<SlotFindFirst>(table, &ServiceFindFirst);
    Install<SlotDeleteFile>(table, &ServiceDeleteFile);
    Install<SlotDecimalValue>(table, &ServiceDecimalValue);
    Install<SlotCopyBytes>(table, &ServiceCopyBytes);
    Install<SlotCopyText>(table, &ServiceCopyText);
    Install<SlotCopyTextMax>(table, &ServiceCopyTextMax);
    Install<SlotAppendText>(table, &ServiceAppendText);
    Install<SlotFindCharacter>(table, &ServiceFindCharacter);
    Install<SlotFillBytes>(table, &ServiceFillBytes);
    Install<SlotTextLength>(table, &ServiceTextLength);
    Install<SlotAfterEnterPrompt>(table, &ServiceAfterEnterPrompt);
    Install<SlotLog>(table, &ServiceLog);
    Install<SlotLogoffFinish>(table, &ServiceLogoffFinish);
    Install<SlotShowFile>(table, &ServiceShowFile);
    Install<SlotLogoffStart>(table, &ServiceLogoffStart);
    Install<SlotReadConfig>(table, &ServiceReadConfig);
    return table;
}

void* PlatformMap(std::uint16_t segment, std::uint16_t offset) {
    HostSession* session = Session();
    return session == nullptr ? nullptr : session->Bios().MapRealModeAddress(segment, offset);
}

void PlatformDisableInterrupts() {
    if (HostSession* session = Session()) session->Bios().DisableInterrupts();
}

void PlatformEnableInterrupts() {
    if (HostSession* session = Session()) session->Bios().EnableInterrupts();
}

}  // namespace

const ServiceTable& TheServiceTable() {
    static const ServiceTable table = BuildTable();
    return table;
}

bool SlotHasService(int number) {
    if (number < 0 || number >= kServiceSlotCount) return false;
    static const ServiceTable empty = EmptyTable(std::make_integer_sequence<int, kServiceSlotCount>{});
    return TheServiceTable().slot[number] != empty.slot[number];
}

const HostPlatform& ThePlatform() {
    static const HostPlatform platform = [] {
        HostPlatform record{kHostPlatformVersion, &PlatformMap, &PlatformDisableInterrupts,
                            &PlatformEnableInterrupts, {}};
        // Which slots are served, read off the table itself.
        for (int number = 0; number < kServiceSlotCount; ++number) {
            if (SlotHasService(number)) {
                record.servedSlots[number / 32] |= std::uint32_t{1} << (number % 32);
            }
        }
        return record;
    }();
    return platform;
}

bool BindSession(HostSession* session) {
    HostSession* expected = nullptr;
    return boundSession.compare_exchange_strong(expected, session);
}

void UnbindSession(const HostSession* session) {
    HostSession* expected = const_cast<HostSession*>(session);
    boundSession.compare_exchange_strong(expected, nullptr);
}

}  // namespace host
