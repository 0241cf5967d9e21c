/*
 * Checks a module file by its headers alone, with plain stream reads and without mapping it. The
 * checks run in an order that later ones depend on: enough bytes for the machine, the machine, the
 * class and type, the place of the program header table, and last the extent of the segments. The
 * first failure gives the Problem that is returned.
 */
#include "platform/host/elf_image_check.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace host {

namespace {

#if defined(__x86_64__)
// The machine this program is itself compiled for, which a module must match; a target not listed
// stops the build.
constexpr unsigned kHostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kHostMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned kHostMachine = EM_386;
#elif defined(__riscv)
constexpr unsigned kHostMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr unsigned kHostMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr unsigned kHostMachine = EM_S390;
#else
#error "the ELF machine of this host is not known here"
#endif

}  // namespace

// MachineIsThisHost recognises an unknown machine by the "ELF machine " that the default case
// begins with, so the two must change together.
std::string ElfMachineName(unsigned machine) {
    switch (machine) {
        case EM_386: return "Intel 80386";
        case EM_X86_64: return "x86-64";
        case EM_AARCH64: return "AArch64";
        case EM_ARM: return "ARM";
        case EM_RISCV: return "RISC-V";
        case EM_PPC: return "PowerPC";
        case EM_PPC64: return "PowerPC64";
        case EM_S390: return "IBM S/390";
        case EM_MIPS: return "MIPS";
        case EM_SPARCV9: return "SPARC V9";
        case EM_IA_64: return "IA-64";
        case 258: return "LoongArch";  // EM_LOONGARCH, newer than some elf.h
        default: return "ELF machine " + std::to_string(machine);
    }
}

namespace {

// The machine the header names, read where e_machine stands in both classes, in the file's
// byte order.
unsigned MachineOf(const Elf64_Ehdr& header) {
    // Putting the number together from single bytes makes the result independent of this host's
    // byte order: B7 00 in a little-endian file and 00 B7 in a big-endian one both give 183.
    const auto* at = reinterpret_cast<const unsigned char*>(&header.e_machine);
    return header.e_ident[EI_DATA] == ELFDATA2MSB ? (at[0] << 8 | at[1]) : (at[1] << 8 | at[0]);
}

Result<void> MachineIsThisHost(unsigned machine) {
    if (machine == kHostMachine) return Done();
    std::string built = ElfMachineName(machine);
    // Adds the number to a known name, "AArch64 (ELF machine 183)"; an unknown one already carries
    // it.
    if (built.rfind("ELF machine ", 0) != 0) built += " (ELF machine " + std::to_string(machine) + ")";
    return Problem{0, "built for " + built + ", not for " + ElfMachineName(kHostMachine)};
}

Result<void> Incomplete(const char* why) {
    return Problem{0, std::string("not a complete shared object: ") + why};
}

}  // namespace

Result<void> CheckElfImage(const std::string& path) {
    // Opened at its end, so that tellg gives the size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return Done();  // the loader names the problem better
    const auto size = static_cast<std::uint64_t>(file.tellg());
    file.seekg(0);

    // The header is read once; e_ident, e_type and e_machine stand at the same places in both
    // classes, so a 32-bit file's machine is named too.
    Elf64_Ehdr header{};
    // A short file makes this read fail but leaves the bytes it had in the zeroed header; gcount
    // tells how many count.
    file.read(reinterpret_cast<char*>(&header), sizeof header);
    const auto got = static_cast<std::uint64_t>(file.gcount());
    // EI_NIDENT + 4 is 20 bytes: the 16 of e_ident, then e_type and e_machine with two each, just
    // enough to name the machine.
    if (got < EI_NIDENT + 4 || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return Incomplete("not an ELF file");
    }
    if (auto machine = MachineIsThisHost(MachineOf(header)); !machine) return machine;
    // Comes after the machine check, so that a file shorter than the 64-byte header is still
    // reported for a foreign machine first.
    if (got < sizeof header) return Incomplete("not an ELF file");
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_type != ET_DYN) {
        return Incomplete("not a 64-bit ELF shared object");
    }
    // The entry size must match because the table is read straight into an array of Elf64_Phdr.
    // Testing e_phoff against size first keeps the subtraction from wrapping. With size 1000 and
    // e_phoff 900, two headers of 56 bytes need 112 where 100 are left, and the file is refused.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
        header.e_phoff > size || std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr) > size - header.e_phoff) {
        return Incomplete("its program headers lie outside the file");
    }
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    // A seek does nothing on a stream in a failed state, so the state is cleared first.
    file.clear();
    file.seekg(static_cast<std::streamoff>(header.e_phoff));
    if (!file.read(reinterpret_cast<char*>(segments.data()),
                   static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr)))) {
        return Incomplete("its program headers cannot be read");
    }
    for (const Elf64_Phdr& segment : segments) {
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) continue;
        // Subtracting avoids the overflow that offset plus length could have; a segment ending
        // exactly at the end of the file passes. p_filesz is compared, not p_memsz, which may be
        // larger because the loader fills the rest with zeros.
        if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) {
            return Incomplete("it is cut off: a segment reaches past the end of the file");
        }
    }
    return Done();
}

}  // namespace host
