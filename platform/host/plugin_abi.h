// The binary interface between the BBS host and a plug-in module: what the host hands over when
// it calls the module's entry, and the signature of each service slot. Both sides include this
// header; nothing else is shared between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// The DOS find record of 43 bytes filled by find-first (slot 56), byte for byte as DOS lays it
// out: 21 reserved bytes, then the attribute, the time and date words, the size and the 8.3
// name. The host ties it to its DOS layer's record at compile time, field by field; the size
// check here holds for a module built on its own.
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
// off; the pair must stay short); and, from version 2 on, which slots the host serves.
//
// The record only ever grows at its end, and every addition (a field here, or a slot served)
// raises version: a module reads a field only from a host whose version has it. The service
// table and the variable block never change their layout, nor a released slot its number or
// signature.
struct HostPlatform {
    std::uint32_t version;  // the host's interface version, kHostPlatformVersion of its build
    void* (*mapRealModeAddress)(std::uint16_t segment, std::uint16_t offset);
    void (*disableInterrupts)();
    void (*enableInterrupts)();
    // Version 2: bit (n % 32) of servedSlots[n / 32] is set when slot n holds a service.
    std::uint32_t servedSlots[kServiceSlotCount / 32];
};
inline constexpr std::uint32_t kHostPlatformVersion = 2;
// The first version whose record has servedSlots. A host of version 1 served exactly the
// slots of ServedSlotsOfVersion1 (below).
inline constexpr std::uint32_t kHostPlatformServedSlotsVersion = 2;

// The module's entry, exported under kModuleEntryName. Returns 0xFFFF to stay loaded with its
// static data, 0 when finished.
using ModuleEntry = std::uint16_t (*)(const ServiceTable* services, const VariableBlock* variables,
                                      const HostPlatform* platform, std::int16_t argc, char** argv);
inline constexpr const char* kModuleEntryName = "bbs_module_entry";

inline constexpr std::uint16_t kStayResident = 0xFFFF;
inline constexpr std::uint16_t kFinished = 0;

}  // extern "C"

// The service slots, each defined once here: its number and its signature together. The host
// builds its table from these entries and the module frame its typed calls, so a slot whose
// number or signature disagrees between the two sides does not compile. Texts are
// zero-terminated; int16/int32 are signed. The log (135) formats %s (a text), %ld (int32_t),
// %lu (uint32_t) and %%; int32 arguments travel as 32-bit values through the variadic call.
//
// A slot's function is reached as
//   reinterpret_cast<SlotLog::Signature*>(table->slot[SlotLog::kNumber])
template <int Number, typename Function>
struct ServiceSlot {
    static_assert(Number >= 0 && Number < kServiceSlotCount, "a slot number outside the table");
    static constexpr int kNumber = Number;
    using Signature = Function;
};

using SlotMultiply = ServiceSlot<0, std::int32_t(std::int32_t a, std::int32_t b)>;
using SlotModulo = ServiceSlot<2, std::int32_t(std::int32_t a, std::int32_t b)>;
using SlotSendText = ServiceSlot<27, void(const char* text)>;
using SlotUpperCase = ServiceSlot<50, std::int16_t(std::int16_t character)>;
using SlotCallDos = ServiceSlot<54, void(PluginRegisters* in, PluginRegisters* out)>;
using SlotFindFirst =
    ServiceSlot<56, std::int16_t(const char* path, std::int16_t attributes, PluginFindData* found)>;
using SlotDeleteFile = ServiceSlot<63, std::int16_t(const char* path)>;
using SlotDecimalValue = ServiceSlot<73, std::int16_t(const char* text)>;
using SlotCopyBytes = ServiceSlot<87, void*(void* destination, const void* source, std::int16_t n)>;
using SlotCopyText = ServiceSlot<89, char*(char* destination, const char* source)>;
using SlotCopyTextMax =
    ServiceSlot<90, char*(char* destination, const char* source, std::int16_t n)>;
using SlotAppendText = ServiceSlot<91, char*(char* destination, const char* source)>;
using SlotFindCharacter = ServiceSlot<100, char*(const char* text, std::int16_t character)>;
using SlotFillBytes =
    ServiceSlot<104, void*(void* destination, std::int16_t value, std::int16_t n)>;
using SlotTextLength = ServiceSlot<105, std::uint16_t(const char* text)>;
using SlotAfterEnterPrompt = ServiceSlot<132, void()>;
using SlotLog = ServiceSlot<135, void(std::int16_t selector, const char* format, ...)>;
using SlotLogoffFinish = ServiceSlot<136, void()>;
using SlotShowFile = ServiceSlot<159, std::int16_t(const char* path, const char* extra)>;
using SlotLogoffStart = ServiceSlot<160, void(const char* name, const char* extra)>;
using SlotReadConfig = ServiceSlot<193, std::uint8_t(const char* argv0, const char* key,
                                                     char* buffer, std::int16_t size)>;

// Every slot with a service, in one list: a number given twice does not compile, and the host
// installs only slots of this list (and checks that it installs every one).
template <typename... Slots>
struct ServiceSlotList {
    static constexpr int kCount = sizeof...(Slots);
    template <typename Slot>
    static constexpr bool Contains() {
        return (std::is_same_v<Slot, Slots> || ...);
    }
    template <typename Visit>
    static constexpr void ForEach(Visit visit) {
        (visit(Slots::kNumber), ...);
    }
    // True when a slot of the list has number.
    static constexpr bool HasNumber(int number) { return ((Slots::kNumber == number) || ...); }
    // This list with Added after its own slots: what a later interface version serves, said
    // as the earlier version's list and the slots that version adds
    // (ServedSlotsOfVersion1::Plus<SlotX>).
    template <typename... Added>
    using Plus = ServiceSlotList<Slots..., Added...>;
    // True when every slot of Earlier is in this list too.
    template <typename Earlier>
    static constexpr bool Keeps() {
        bool kept = true;
        Earlier::ForEach([&](int number) { kept = kept && HasNumber(number); });
        return kept;
    }
    static constexpr bool NumbersDiffer() {
        const int numbers[] = {Slots::kNumber...};
        for (unsigned i = 0; i < sizeof...(Slots); ++i) {
            for (unsigned j = i + 1; j < sizeof...(Slots); ++j) {
                if (numbers[i] == numbers[j]) return false;
            }
        }
        return true;
    }
};
//
// A new slot: its ServiceSlot entry above, with a number no slot had before; its service in the
// host's table (service_table.cpp); its typed call in the frame; added to ServedSlots with Plus
// (ServedSlots = ServedSlotsOfVersion1::Plus<SlotX>, then Plus<SlotX, SlotY> for the next); and
// kHostPlatformVersion raised by one. ServedSlotsOfVersion1 never changes: it is what the
// frame answers for a host that is too old to say (HostServes).
using ServedSlotsOfVersion1 =
    ServiceSlotList<SlotMultiply, SlotModulo, SlotSendText, SlotUpperCase, SlotCallDos,
                    SlotFindFirst, SlotDeleteFile, SlotDecimalValue, SlotCopyBytes, SlotCopyText,
                    SlotCopyTextMax, SlotAppendText, SlotFindCharacter, SlotFillBytes,
                    SlotTextLength, SlotAfterEnterPrompt, SlotLog, SlotLogoffFinish,
                    SlotShowFile, SlotLogoffStart, SlotReadConfig>;
using ServedSlots = ServedSlotsOfVersion1;
static_assert(ServedSlots::NumbersDiffer(), "two service slots share a number");
static_assert(ServedSlots::Keeps<ServedSlotsOfVersion1>(), "every host serves the slots of version 1");
