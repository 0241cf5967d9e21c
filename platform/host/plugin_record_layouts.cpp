// The plug-in interface defines its records on its own, since a plug-in author includes nothing
// else; the DOS layer's records must lay out the same bytes, because slot 54 copies the
// registers across and slot 56 copies the find record into the module's. DOS's byte layout of
// the find record is stated in find_record.h; here the kit's records are tied to the DOS
// layer's, so that a record changed on one side alone does not compile.
#include <cstddef>

#include "platform/dos/find_record.h"
#include "platform/dos/registers.h"
#include "platform/host/plugin_abi.h"

// Every field at the same offset and of the same size.
static_assert(sizeof(PluginFindData) == sizeof(dos::FindRecord));
static_assert(offsetof(PluginFindData, reserved) == offsetof(dos::FindRecord, reserved));
static_assert(sizeof(PluginFindData::reserved) == sizeof(dos::FindRecord::reserved));
static_assert(offsetof(PluginFindData, attribute) == offsetof(dos::FindRecord, attribute));
static_assert(sizeof(PluginFindData::attribute) == sizeof(dos::FindRecord::attribute));
static_assert(offsetof(PluginFindData, time) == offsetof(dos::FindRecord, time));
static_assert(sizeof(PluginFindData::time) == sizeof(dos::FindRecord::time));
static_assert(offsetof(PluginFindData, date) == offsetof(dos::FindRecord, date));
static_assert(sizeof(PluginFindData::date) == sizeof(dos::FindRecord::date));
static_assert(offsetof(PluginFindData, size) == offsetof(dos::FindRecord, size));
static_assert(sizeof(PluginFindData::size) == sizeof(dos::FindRecord::size));
static_assert(offsetof(PluginFindData, name) == offsetof(dos::FindRecord, name));
static_assert(sizeof(PluginFindData::name) == sizeof(dos::FindRecord::name));

static_assert(sizeof(PluginRegisters) == sizeof(dos::Registers));
static_assert(offsetof(PluginRegisters, ax) == offsetof(dos::Registers, ax));
static_assert(offsetof(PluginRegisters, dx) == offsetof(dos::Registers, dx));
static_assert(offsetof(PluginRegisters, cflag) == offsetof(dos::Registers, cflag));
static_assert(offsetof(PluginRegisters, flags) == offsetof(dos::Registers, flags));
