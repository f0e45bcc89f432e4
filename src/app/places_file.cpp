// Finding, opening and checking the places file.
#include "app/places_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "machines/linux/regular_file.h"

namespace stundenring {

namespace {

// 22 lines of a zone and a label are some hundreds of bytes; comments may add to that.
constexpr std::size_t largest_file = 64 * 1024;

// XDG_CONFIG_HOME counts when it is an absolute path; an empty or relative value falls through to
// HOME. An unset HOME is replaced by an empty string because a path cannot be built from a null
// pointer.
std::filesystem::path config_directory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return config;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".config";
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

}  // namespace

// A `given` path is returned unchecked, so a missing one is reported later by read_places_file.
// The default path is looked up with lstat, which does not follow links: a dangling link counts as
// present. Errors other than ENOENT, such as a refused directory, also return the path so that the
// reader can report them.
std::optional<std::filesystem::path> places_file_path(
    const std::optional<std::filesystem::path>& given) {
    if (given) return given;
    const std::filesystem::path path = config_directory() / "stundenring" / "places";
    struct stat status {};
    // Anything in its place is the user's file, and a wrong one is told, not passed over.
    if (lstat(path.c_str(), &status) != 0 && errno == ENOENT) return std::nullopt;
    return path;
}

std::vector<Place> read_places_file(const std::filesystem::path& path, const ZoneDatabase& zones,
                                    const std::filesystem::path& zone_directory) {
    const std::string file = path.string();
    const auto unusable = [&](const std::string& what) {
        return PlacesUnavailable("places file " + file + ": " + what);
    };
    struct stat status {};
    // Unlike lstat above, stat follows links, so a link to a regular file is accepted and a
    // dangling one ends here as ENOENT.
    if (stat(path.c_str(), &status) != 0) {
        const int error = errno;
        throw unusable(error == ENOENT ? "there is no such file" : std::strerror(error));
    }
    // The kind is checked before anything is opened, since opening a FIFO for reading can wait for
    // a writer.
    if (S_ISDIR(status.st_mode)) throw unusable("a directory, not a file");
    if (S_ISFIFO(status.st_mode)) throw unusable("a FIFO, not a file");
    if (!S_ISREG(status.st_mode)) throw unusable("not a regular file");
    const std::optional<linux_system::FileStart> start =
        linux_system::read_regular_file(path, largest_file + 1);
    if (!start) throw unusable(std::string("cannot be read: ") + std::strerror(errno));
    // A file of exactly 65536 bytes passes and one of 65537 is refused, which is why one byte more
    // than the limit was asked for.
    if (start->size > largest_file)
        throw unusable("too large for a places file (more than 64 KiB)");
    const std::string bytes(start->bytes.begin(), start->bytes.end());
    PlacesReading reading = read_places(bytes, zones);
    // The explicit move is needed: a member of a local object is not moved by a plain return but
    // copied.
    if (!reading.fault) return std::move(reading.places);
    const PlacesFault& fault = *reading.fault;
    std::string line = "places file " + file;
    if (fault.line > 0) {
        line += ':';
        line += std::to_string(fault.line);
    }
    line += ": " + fault.what;
    // A name found in the directory gets no suggestion, since its fault is not a misspelling. The
    // directory is walked just for this message, not on a successful read.
    if (!fault.zone.empty()) {
        const std::vector<std::string> names = zone_names(zone_directory);
        if (std::find(names.begin(), names.end(), fault.zone) == names.end()) {
            const std::vector<std::string> nearest = nearest_zone_names(fault.zone, names);
            if (!nearest.empty()) line += "; nearest: " + joined(nearest);
        }
    }
    throw PlacesUnavailable(line);
}

// An error from opening or advancing the iterator ends the walk without a throw, and the names
// found so far are returned. An unreadable directory thus gives an empty list, and the report
// simply has no suggestions.
std::vector<std::string> zone_names(const std::filesystem::path& zone_directory) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::recursive_directory_iterator entry(zone_directory, error);
    for (; !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        const std::string name = entry->path().lexically_relative(zone_directory).string();
        // Zone names begin with a capital ("Europe/Berlin", "UTC"); the tables are lower case
        // ("zone.tab", "posixrules") or carry a dot, and so are posix/ and right/, which repeat
        // the zones.
        if (name.empty() || name[0] < 'A' || name[0] > 'Z' || name.find('.') != std::string::npos) {
            // The whole relative path is tested, so entries below posix/ would fail by their first
            // letter anyway; not descending saves the walk through them.
            if (entry->is_directory(error)) entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_regular_file(error)) names.push_back(name);
    }
    // Directory order is unspecified; sorting makes the result the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace stundenring
