// Checks a loadable module's file before the dynamic loader maps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace stundenring {

// How many bytes from the start of a module module_fault needs: its ELF header and program
// headers, which linkers put right behind it.
inline constexpr std::size_t module_start_bytes = 64 * 1024;
// How many bytes from the start of the program's own file it compares with: the largest ELF
// header.
inline constexpr std::size_t program_start_bytes = 64;

// Why the file cannot be loaded, or nothing when it can: an ELF shared object of the same
// class, byte order and machine as the program (`program_start`, its first bytes), whose
// program headers and the segments they describe lie within the `module_size` bytes of the
// file. `module_start` holds the first min(module_size, module_start_bytes) bytes. The loader
// maps segments straight from the file, so a truncated one would not fail to load but fault
// (SIGBUS) on the first touch of a missing page.
std::optional<std::string> module_fault(std::span<const std::uint8_t> module_start,
                                        std::uint64_t module_size,
                                        std::span<const std::uint8_t> program_start);

}  // namespace stundenring
