/*
 * Reads the ELF header and the program header table, then compares each loadable or dynamic
 * segment's file range with the file's size. The steps run in that order because each relies on
 * offsets and counts the one before has checked.
 */
#include "platform/host/elf_image_check.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace host {

Result<void> CheckElfImageComplete(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return Done();  // the loader names the problem better
    // The file was opened at its end, so the position is its size.
    const auto size = static_cast<std::uint64_t>(file.tellg());
    file.seekg(0);

    Elf64_Ehdr header{};
    if (size < sizeof header || !file.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return Problem{0, "not an ELF file"};
    }
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_type != ET_DYN) {
        return Problem{0, "not a 64-bit ELF shared object"};
    }
    // The offset is compared first so that the subtraction after it cannot wrap below zero.
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
        header.e_phoff > size || std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr) > size - header.e_phoff) {
        return Problem{0, "its program headers lie outside the file"};
    }
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    file.seekg(static_cast<std::streamoff>(header.e_phoff));
    if (!file.read(reinterpret_cast<char*>(segments.data()),
                   static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr)))) {
        return Problem{0, "its program headers cannot be read"};
    }
    for (const Elf64_Phdr& segment : segments) {
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) continue;
        // Subtracting avoids a sum that could overflow: with 1000 bytes, a segment at 900 has 100
        // left, so a p_filesz of 200 is refused.
        if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) {
            return Problem{0, "it is cut off: a segment reaches past the end of the file"};
        }
    }
    return Done();
}

}  // namespace host
