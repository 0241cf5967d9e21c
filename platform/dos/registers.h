// The register record through which a DOS function is run by number (the host's DOS-call
// service passes one in and gets one back).
#pragma once

#include <cstdint>

namespace dos {

// ax, bx, cx and dx are also reachable as their byte halves (al is the low byte of ax, ah the
// high byte). cflag bit 0 is the carry flag: set when the function failed, with the DOS error
// code in ax.
struct Registers {
    std::uint16_t ax, bx, cx, dx, si, di, cflag, flags;

    std::uint8_t al() const { return Low(ax); }
    std::uint8_t ah() const { return High(ax); }
    std::uint8_t bl() const { return Low(bx); }
    std::uint8_t bh() const { return High(bx); }
    std::uint8_t cl() const { return Low(cx); }
    std::uint8_t ch() const { return High(cx); }
    std::uint8_t dl() const { return Low(dx); }
    std::uint8_t dh() const { return High(dx); }
    void setAl(std::uint8_t v) { SetLow(ax, v); }
    void setAh(std::uint8_t v) { SetHigh(ax, v); }
    void setBl(std::uint8_t v) { SetLow(bx, v); }
    void setBh(std::uint8_t v) { SetHigh(bx, v); }
    void setCl(std::uint8_t v) { SetLow(cx, v); }
    void setCh(std::uint8_t v) { SetHigh(cx, v); }
    void setDl(std::uint8_t v) { SetLow(dx, v); }
    void setDh(std::uint8_t v) { SetHigh(dx, v); }
    bool carry() const { return (cflag & 1u) != 0; }

private:
    static std::uint8_t Low(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFFu); }
    static std::uint8_t High(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
    static void SetLow(std::uint16_t& w, std::uint8_t v) {
        w = static_cast<std::uint16_t>((w & 0xFF00u) | v);
    }
    static void SetHigh(std::uint16_t& w, std::uint8_t v) {
        w = static_cast<std::uint16_t>((w & 0x00FFu) | (static_cast<unsigned>(v) << 8));
    }
};
static_assert(sizeof(Registers) == 16);

}  // namespace dos
