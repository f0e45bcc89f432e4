// Fuzzes the loader of the system's zone files with the bytes of a zone file: it loads the zone
// or throws ZoneUnavailable, never crashes, and a loaded zone has offsets of less than a day.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "machines/linux/system_zones.h"

namespace stundenring::fuzz {
namespace {

// A directory of the run's own, removed at exit.
class ZoneDirectory {
public:
    ZoneDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "stundenring-zone-fuzz.XXXXXX").string();
        require(mkdtemp(pattern.data()) != nullptr, "a scratch directory for the zone files");
        path_ = pattern;
    }
    ~ZoneDirectory() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// 1970, the end of 32-bit times, 2100 and 2400: the list, and the rule after it.
constexpr std::int64_t instants[] = {0, 2'147'483'647, 4'102'444'800, 13'569'465'600,
                                     -2'208'988'800};

}  // namespace
}  // namespace stundenring::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stundenring;
    static const fuzz::ZoneDirectory directory;
    static const linux_system::SystemZones zones(directory.path());
    // CCTZ keeps every zone it has read by its path: each input gets a path of its own.
    static std::uint64_t inputs = 0;
    const std::string name = "zone" + std::to_string(++inputs);
    const std::string path = directory.path() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    fuzz::require(file != nullptr, "the zone file can be written");
    fuzz::require(std::fwrite(data, 1, size, file) == size, "the zone file is written");
    std::fclose(file);
    try {
        const auto zone = zones.load(name);
        for (const std::int64_t instant : fuzz::instants) {
            const std::int32_t offset = zone->utc_offset_seconds(instant);
            fuzz::require(offset > -86'400 && offset < 86'400, "an offset is less than a day",
                          std::to_string(offset));
        }
    } catch (const ZoneUnavailable&) {
    }
    unlink(path.c_str());
    return 0;
}
