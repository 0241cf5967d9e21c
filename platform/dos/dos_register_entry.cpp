// The DOS functions that can be run from a register record alone.
#include "dos_services.h"

namespace dos {

namespace {

void Succeed(Registers& regs) {
    regs.cflag = static_cast<std::uint16_t>(regs.cflag & ~1u);
    regs.flags = static_cast<std::uint16_t>(regs.flags & ~1u);
}

void Fail(Registers& regs, ErrorCode error) {
    regs.cflag = static_cast<std::uint16_t>(regs.cflag | 1u);
    regs.flags = static_cast<std::uint16_t>(regs.flags | 1u);  // the carry flag of FLAGS
    regs.ax = error;
}

void Finish(Registers& regs, ErrorCode error) {
    if (error == kSuccess) {
        Succeed(regs);
    } else {
        Fail(regs, error);
    }
}

}  // namespace

void RunFunction(Registers& regs) {
    switch (regs.ah()) {
        case 0x2A: {
            SystemDate date{};
            const ErrorCode error = GetSystemDate(date);
            if (error == kSuccess) {
                regs.cx = date.year;
                regs.setDh(date.month);
                regs.setDl(date.day);
                regs.setAl(date.weekday);
            }
            Finish(regs, error);
            return;
        }
        case 0x2C: {
            SystemTime time{};
            const ErrorCode error = GetSystemTime(time);
            if (error == kSuccess) {
                regs.setCh(time.hour);
                regs.setCl(time.minute);
                regs.setDh(time.second);
                regs.setDl(time.hundredths);
            }
            Finish(regs, error);
            return;
        }
        case 0x3E:
            Finish(regs, CloseFile(regs.bx));
            return;
        case 0x57:
            if (regs.al() == 0x00) {
                std::uint16_t time = 0, date = 0;
                const ErrorCode error = GetFileDateTime(regs.bx, time, date);
                if (error == kSuccess) {
                    regs.cx = time;
                    regs.dx = date;
                }
                Finish(regs, error);
                return;
            }
            if (regs.al() == 0x01) {
                Finish(regs, SetFileDateTime(regs.bx, regs.cx, regs.dx));
                return;
            }
            break;
        default:
            break;
    }
    // Everything else would need memory that a register cannot point to here.
    Fail(regs, kInvalidFunction);
}

}  // namespace dos
