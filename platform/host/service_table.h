// The service table and the platform record that the host hands to a module, and the session
// they serve. The slots are plain functions, so they reach the session through one process-wide
// binding, set while a session is started.
#pragma once

#include "platform/host/plugin_abi.h"

namespace host {

class HostSession;

// Thrown by an empty slot after it has logged the call; it unwinds the module's call back to
// the host, which catches it where it called the entry. The plug-in interface needs this one
// exception: an empty slot has no signature of its own that could carry a result back, and the
// module's frames must be left with their scopes closed (a long jump from the host would skip
// the frame's own restore).
struct EmptySlotCall {
    int slot;
};

// The table of all 256 slots: the services, and an empty-slot function in every other.
const ServiceTable& TheServiceTable();
// True when slot number holds a service, false for an empty slot.
bool SlotHasService(int number);
// The real-mode memory mapping and interrupt flag of the bound session's BIOS data area (null
// mapping and no-op flag while no session is bound).
const HostPlatform& ThePlatform();

// Binds the session the services act for. Returns false, binding nothing, when
// another session is bound already.
bool BindSession(HostSession* session);
void UnbindSession(const HostSession* session);

}  // namespace host
