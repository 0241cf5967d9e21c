// The tmp semaphore name check, with this harness standing in for the host's upper-case (50),
// find-character (100), length (105) and log (135) services as bbshost serves them. The name
// sits in a buffer of exactly its size, so a write past its terminator is caught.
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/harness/fuzz_check.h"
#include "fuzz/harness/fuzz_entries.h"
#include "nodrix/sanitise_name.h"
#include "nodrix/settings.h"
#include "platform/host/module/host_services.h"
#include "platform/host/plugin_abi.h"

namespace {

int logCalls = 0;

void FakeLog(std::int16_t, const char*, ...) { ++logCalls; }

}  // namespace

std::int16_t HostUpperCase(std::int16_t character) {
    const auto low = static_cast<unsigned char>(character & 0xFF);
    if (low >= 'a' && low <= 'z') {
        return static_cast<std::int16_t>((character & ~0xFF) | (low - 'a' + 'A'));
    }
    return character;
}

char* HostFindCharacter(const char* text, std::int16_t character) {
    return const_cast<char*>(std::strchr(text, static_cast<unsigned char>(character & 0xFF)));
}

std::uint16_t HostTextLength(const char* text) {
    const std::size_t length = std::strlen(text);
    return length > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(length);
}

const ServiceTable* CurrentServices() {
    static ServiceTable table = [] {
        ServiceTable t{};
        t.slot[135] = reinterpret_cast<HostService>(&FakeLog);
        return t;
    }();
    return &table;
}

namespace fuzz {
namespace {

char Expected(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    switch (c) {
        case 0x94: return 'O';
        case 0x84: return 'A';
        case 0x81: return 'U';
        case 0xE0: return 'A';
        case 0xE1: return 'B';
        default: return static_cast<char>(c);
    }
}

}  // namespace

int FuzzSanitiseName(const std::uint8_t* data, std::size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    const std::size_t length = std::strlen(original.c_str());  // up to the first NUL
    const auto name = std::make_unique<char[]>(length + 1);
    std::memcpy(name.get(), original.c_str(), length + 1);

    settings.badNameFlag = 0;
    FUZZ_CHECK(SanitiseName(name.get()) == name.get());

    FUZZ_CHECK(name[length] == '\0');
    bool illegal = false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(original[i]);
        FUZZ_CHECK(name[i] == Expected(c));
        if (std::strchr(":\\/,-;", c) != nullptr) illegal = true;
    }
    FUZZ_CHECK(settings.badNameFlag == (illegal ? 1 : 0));

    logCalls = 0;
    FUZZ_CHECK(ReportBadName() == settings.badNameFlag);
    FUZZ_CHECK(logCalls == (illegal ? 1 : 0));
    return 0;
}

}  // namespace fuzz
