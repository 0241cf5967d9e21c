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

// The service's outcome into the registers: carry clear, or carry set with the code in AX.
void Finish(Registers& regs, const ServiceResult& outcome) {
    if (outcome) {
        Succeed(regs);
    } else {
        Fail(regs, outcome.Error().code);
    }
}

}  // namespace

void RunFunction(Registers& regs) {
    switch (regs.ah()) {
        case 0x2A: {
            SystemDate date{};
            const ServiceResult outcome = GetSystemDate(date);
            if (outcome) {
                regs.cx = date.year;
                regs.setDh(date.month);
                regs.setDl(date.day);
                regs.setAl(date.weekday);
            }
            Finish(regs, outcome);
            return;
        }
        case 0x2C: {
            SystemTime time{};
            const ServiceResult outcome = GetSystemTime(time);
            if (outcome) {
                regs.setCh(time.hour);
                regs.setCl(time.minute);
                regs.setDh(time.second);
                regs.setDl(time.hundredths);
            }
            Finish(regs, outcome);
            return;
        }
        case 0x3E:
            Finish(regs, CloseFile(regs.bx));
            return;
        case 0x57:
            if (regs.al() == 0x00) {
                std::uint16_t time = 0, date = 0;
                const ServiceResult outcome = GetFileDateTime(regs.bx, time, date);
                if (outcome) {
                    regs.cx = time;
                    regs.dx = date;
                }
                Finish(regs, outcome);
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
