// Reading regular files without blocking on anything else in their place.
#include "machines/linux/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "machines/linux/descriptor.h"

namespace stundenring::linux_system {

// The type check, the size and the reads all use one open descriptor, so a path replaced meanwhile
// cannot mix two files.
std::optional<FileStart> read_regular_file(const std::filesystem::path& path, std::size_t most) {
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return std::nullopt;
    const int fd = file.get();
    struct stat status {};
    FileStart start;
    bool read_whole = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (read_whole) {
        start.size = static_cast<std::uint64_t>(status.st_size);
        // With `most` 4096, a file of 10000 bytes gives 4096 bytes but keeps size 10000; an empty
        // file skips the loop and still counts as read.
        start.bytes.resize(std::min<std::uint64_t>(start.size, most));
        std::size_t done = 0;
        while (read_whole && done < start.bytes.size()) {
            const ssize_t got = pread(fd, start.bytes.data() + done, start.bytes.size() - done,
                                      static_cast<off_t>(done));
            // Zero means the file shrank after fstat; stopping here keeps the zero-filled rest of
            // the buffer from passing as content.
            read_whole = got > 0;
            if (read_whole) done += static_cast<std::size_t>(got);
        }
    }
    if (!read_whole) return std::nullopt;
    return start;
}

}  // namespace stundenring::linux_system
