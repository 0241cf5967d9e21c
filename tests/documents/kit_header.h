// The plug-in kit's headers as the documents that describe them are checked against them: the
// slot table of plugin_abi.h, and the calls host_services.h declares.
#pragma once

#include <map>
#include <string>

namespace documents {

// Runs of blanks, tabs and line ends made one blank; none after "(", before ")" and ",", or at
// either end.
std::string Collapsed(const std::string& text);

// text without its // comments.
std::string WithoutComments(const std::string& text);

// A service slot of plugin_abi.h: using SlotX = ServiceSlot<N, R(parameters)>;
struct KitSlot {
    int number;
    std::string returns;     // "std::int32_t"
    std::string parameters;  // "std::int32_t a, std::int32_t b"
};

// Every slot of plugin_abi.h by its name (SlotX).
std::map<std::string, KitSlot> KitSlots();

// A function of host_services.h: its prototype as a reader is shown it, and for a call of a
// service slot the slot's name.
struct KitCall {
    std::string prototype;
    std::string slot;  // "SlotX" for a call of a service slot, else empty
};

// host_services.h at global scope (the compile-time log check's namespace and the structs left
// out), by name: the typed slot calls `SlotX::Signature HostY;` with the prototype of their
// slot, HostLog (a template over SlotLog) as the slot's prototype, and every other function
// declared or defined there with its own. A call declared with a slot plugin_abi.h lacks is a
// test failure.
std::map<std::string, KitCall> KitCalls(const std::map<std::string, KitSlot>& slots);

}  // namespace documents
