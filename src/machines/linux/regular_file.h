// Reading a file that should be a regular one, without ever waiting on something else in its
// place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace stundenring::linux_system {

// The first bytes of a file and its size.
struct FileStart {
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
};

// At most `most` bytes from the start of a regular file; nothing when it cannot be read or is
// no regular file. A FIFO or a device in its place is opened without blocking and left unread:
// either could hold the program for ever.
std::optional<FileStart> read_regular_file(const std::filesystem::path& path, std::size_t most);

}  // namespace stundenring::linux_system
