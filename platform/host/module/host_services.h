// The plug-in's side of the host: typed calls of the service slots it uses, the host variables,
// the real-mode memory and interrupt flag, and the host exit. Valid only during a call of the
// module's entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "../log_conversions.h"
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

// Slot 135: one log line, printf-style, with the conversions of log_conversions.h: %s a text,
// %d %i %u %x %X %o %c and * a 32-bit integer (%ld and %lu too: 32 bits, std::int32_t and
// std::uint32_t), %p a pointer, %% a '%'. The format must be a constant, and it is checked
// against the arguments when the plug-in is compiled: a call whose format and arguments
// disagree does not compile, and the compiler's first error, at the call, names one of the
// faults below with the argument's position (1 is the first argument after the format):
//   greeting.cpp:12:12: error: 'HostLogFormat<int>{((const char*)"[%s] removed"),
//   (& host_log_check::HostLogArgument<1>::IsNotAText)}' is not a constant expression
namespace host_log_check {

// The faults of a call, each an object whose address the check puts into the format it
// makes. The address of a thread_local object is not a constant, so a format that holds one
// is no constant either: the call does not compile, and the compiler names the object at the
// call. No address survives compilation, so the objects are never made.
template <int ArgumentPosition>
struct HostLogArgument {
    static inline thread_local const char IsNotAText = 0;          // %s takes a char pointer
    static inline thread_local const char IsNotA32BitInteger = 0;  // at most 32 bits (not a long)
    static inline thread_local const char IsNotAPointer = 0;       // %p takes a pointer
    static inline thread_local const char IsMissing = 0;  // more conversions than arguments
    static inline thread_local const char HasNoConversion = 0;  // more arguments than conversions
};
struct HostLogFormat {
    // %n, a floating-point conversion, the sizes ll, j, z, t, L, a width or precision above
    // 4096: the host would write it and the rest of the format as plain text.
    static inline thread_local const char HasAConversionTheHostDoesNotKnow = 0;
};

// What an argument of type T may stand for (bits of 1 text, 2 a 32-bit integer, 4 a pointer).
template <typename T>
consteval unsigned Serves() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, std::nullptr_t>) {
        return 1u | 4u;
    } else if constexpr (std::is_pointer_v<U>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<U>>;
        return (std::is_same_v<Pointee, char> ? 1u : 0u) | (std::is_object_v<Pointee> || std::is_void_v<Pointee> ? 4u : 0u);
    } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
        return sizeof(U) <= 4 ? 2u : 0u;
    } else {
        return 0u;
    }
}

enum class Problem { none, notAText, notAnInteger, notAPointer, missing, noConversion };

// The fault of problem at Position (null for none).
template <int Position>
constexpr const char* FaultAt(Problem problem) {
    switch (problem) {
        case Problem::notAText: return &HostLogArgument<Position>::IsNotAText;
        case Problem::notAnInteger: return &HostLogArgument<Position>::IsNotA32BitInteger;
        case Problem::notAPointer: return &HostLogArgument<Position>::IsNotAPointer;
        case Problem::missing: return &HostLogArgument<Position>::IsMissing;
        case Problem::noConversion: return &HostLogArgument<Position>::HasNoConversion;
        case Problem::none: break;
    }
    return nullptr;
}

// The fault of problem for the argument at position (1 to sizeof...(I)), each position an
// object of its own so that the message can name it.
template <std::size_t... I>
constexpr const char* Fault(int position, Problem problem, std::index_sequence<I...>) {
    const char* fault = nullptr;
    ((position == static_cast<int>(I) + 1 ? (void)(fault = FaultAt<static_cast<int>(I) + 1>(problem)) : void()), ...);
    return fault;
}

// The first fault of a call with format and arguments of the types Args, null when there is none.
template <typename... Args>
consteval const char* Check(const char* format) {
    constexpr unsigned serves[] = {Serves<Args>()..., 0u};
    constexpr int count = static_cast<int>(sizeof...(Args));
    using Positions = std::make_index_sequence<sizeof...(Args) + 1>;
    const std::string_view text(format);
    int position = 0;  // arguments taken so far
    const auto take = [&](unsigned wanted, Problem problem) -> const char* {
        ++position;
        if (position > count) return Fault(position, Problem::missing, Positions{});
        if ((serves[position - 1] & wanted) == 0) return Fault(position, problem, Positions{});
        return nullptr;
    };
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at)) {
        const plugin_log::Conversion c = plugin_log::ReadConversion(text, at);
        if (!c.known) return &HostLogFormat::HasAConversionTheHostDoesNotKnow;
        at = c.end;
        const char* fault = nullptr;
        if (c.widthFromArgument && (fault = take(2u, Problem::notAnInteger))) return fault;
        if (c.precisionFromArgument && (fault = take(2u, Problem::notAnInteger))) return fault;
        switch (c.Value()) {
            case plugin_log::Takes::text: fault = take(1u, Problem::notAText); break;
            case plugin_log::Takes::int32: fault = take(2u, Problem::notAnInteger); break;
            case plugin_log::Takes::pointer: fault = take(4u, Problem::notAPointer); break;
            case plugin_log::Takes::nothing: break;
        }
        if (fault) return fault;
    }
    if (position < count) return Fault(position + 1, Problem::noConversion, Positions{});
    return nullptr;
}

}  // namespace host_log_check

// A HostLog format checked against the argument types Args (the arguments as passed). fault
// is null in every format that compiles (host_log_check above).
template <typename... Args>
struct HostLogFormat {
    template <typename Text>
        requires std::is_convertible_v<const Text&, const char*>
    consteval HostLogFormat(const Text& format)
        : text(format), fault(host_log_check::Check<Args...>(text)) {}
    const char* text;
    const char* fault;
};

template <typename... Args>
void HostLog(std::int16_t selector, HostLogFormat<std::type_identity_t<Args>...> format,
             Args... args) {
    ServiceOf<SlotLog>()(selector, format.text, args...);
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
