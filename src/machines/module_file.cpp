// The ELF checks of a module file: header, program headers and segments within the file.
#include "machines/module_file.h"

#include <elf.h>

#include <cstring>

namespace stundenring {

// Judges from a module's first bytes and its file size whether it fits the running program, and
// returns the first fault found as text. module_fault compares the identification bytes, then
// picks the 32- or 64-bit header types for layout_fault, which checks the header, the program
// header table and each segment. That order matters: multi-byte fields are read in the host's
// layout, so class and byte order must already match the program's.
static_assert(sizeof(Elf64_Ehdr) == program_start_bytes &&
              sizeof(Elf32_Ehdr) <= program_start_bytes);

namespace {

// Whether `length` bytes from `offset` lie within `size` bytes, without overflow.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // Subtracting only after the first test keeps this from wrapping: with offset 100, length 2^64
    // - 50 and size 200, a sum would wrap to 50 and pass, while here the length exceeds the
    // remaining 100.
    return offset <= size && length <= size - offset;
}

template <typename Header>
bool read(std::span<const std::uint8_t> bytes, std::uint64_t offset, Header& header) {
    if (!within(offset, sizeof header, bytes.size())) return false;
    // Copied rather than cast, since the bytes at this offset need not be aligned for Header.
    std::memcpy(&header, bytes.data() + offset, sizeof header);
    return true;
}

// The checks past the identification bytes, for one ELF class.
template <typename FileHeader, typename ProgramHeader>
std::optional<std::string> layout_fault(std::span<const std::uint8_t> start, std::uint64_t size,
                                        std::span<const std::uint8_t> program_start) {
    FileHeader header{}, program{};
    if (!read(start, 0, header)) return "shorter than an ELF header";
    if (!read(program_start, 0, program)) return "the program's own header is unreadable";
    if (header.e_machine != program.e_machine) return "made for another machine";
    if (header.e_type != ET_DYN) return "not a shared object";
    // PN_XNUM marks a count too large for e_phnum, so the field is then no number to loop over.
    if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
        header.e_phnum == PN_XNUM)
        return "no usable program headers";
    const std::uint64_t table_size = std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    if (!within(header.e_phoff, table_size, size)) return "program headers beyond the file's end";
    // The loop below ignores read's result and relies on this: a table at offset 100000 may lie
    // within a 1 MB file, yet not within the first 65536 bytes.
    if (!within(header.e_phoff, table_size, start.size()))
        return "program headers far from the file's start";
    bool loadable = false;
    for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment{};
        read(start, header.e_phoff + i * sizeof(ProgramHeader), segment);
        // Applies to segments of every type, not just the loadable ones.
        if (!within(segment.p_offset, segment.p_filesz, size))
            return "a segment beyond the file's end (truncated)";
        if (segment.p_type == PT_LOAD) {
            // The reverse is normal: memory beyond the file's part is zero-filled, as for .bss.
            if (segment.p_filesz > segment.p_memsz)
                return "a segment larger in the file than in memory";
            loadable = true;
        }
    }
    if (!loadable) return "no loadable segment";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> module_fault(std::span<const std::uint8_t> module_start,
                                        std::uint64_t module_size,
                                        std::span<const std::uint8_t> program_start) {
    if (module_start.size() > module_size) return "shorter than what was read of it";
    if (module_start.size() < EI_NIDENT || std::memcmp(module_start.data(), ELFMAG, SELFMAG) != 0)
        return "not an ELF file";
    if (program_start.size() < EI_NIDENT) return "the program's own header is unreadable";
    // Both spans hold at least EI_NIDENT bytes by now, so these indexes are in range.
    for (const int field : {EI_CLASS, EI_DATA, EI_VERSION}) {
        if (module_start[field] != program_start[field])
            return "another ELF class, byte order or version than the program's";
    }
    if (module_start[EI_CLASS] == ELFCLASS64)
        return layout_fault<Elf64_Ehdr, Elf64_Phdr>(module_start, module_size, program_start);
    if (module_start[EI_CLASS] == ELFCLASS32)
        return layout_fault<Elf32_Ehdr, Elf32_Phdr>(module_start, module_size, program_start);
    return "an unknown ELF class";
}

}  // namespace stundenring
