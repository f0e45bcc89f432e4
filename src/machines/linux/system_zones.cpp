// Reading zone files: the check of their structure, then CCTZ.
#include "machines/linux/system_zones.h"

#include <cctz/time_zone.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "machines/linux/descriptor.h"
#include "machines/linux/posix_rule.h"

namespace stundenring::linux_system {

namespace {

// The largest zone files are a few kilobytes; anything far larger is no zone file.
constexpr std::size_t largest_file = 1 << 20;
constexpr std::size_t header_size = 44;
// Local time types are numbered by one byte.
constexpr std::int64_t most_types = 256;

class CctzZone final : public TimeZone {
public:
    explicit CctzZone(cctz::time_zone zone) : zone_(zone) {}
    std::int32_t utc_offset_seconds(std::int64_t utc_seconds) const override {
        const cctz::time_point<cctz::seconds> instant{cctz::seconds{utc_seconds}};
        return static_cast<std::int32_t>(zone_.lookup(instant).offset);
    }

private:
    cctz::time_zone zone_;
};

std::int64_t count_at(std::string_view bytes, std::size_t position) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[position + i]);
    return static_cast<std::int32_t>(value);  // a count above 2^31 - 1 reads as negative
}

std::int64_t time_at(std::string_view bytes, std::size_t position, std::int64_t time_size) {
    std::uint64_t value = 0;
    for (std::int64_t i = 0; i < time_size; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[position + i]);
    return time_size == 4 ? static_cast<std::int32_t>(value) : static_cast<std::int64_t>(value);
}

// One header and the data it counts, as far as the program needs them.
struct Block {
    std::string fault;  // empty when sound
    bool leap_seconds = false;
    std::optional<std::int64_t> last_change = std::nullopt;
    std::optional<std::int64_t> last_transition = std::nullopt;
};

// Checks one header and the data it counts, with times of `time_size` bytes; advances
// `position` past them.
Block read_block(std::string_view bytes, std::size_t& position, std::int64_t time_size) {
    // A file cut within its magic is still a zone file cut short.
    constexpr std::string_view magic = "TZif";
    if (!magic.starts_with(bytes.substr(position, magic.size())))
        return {"no TZif header, not a zone file"};
    if (bytes.size() - position < header_size) return {"cut short in its header"};
    const char version = bytes[position + 4];
    if (version != '\0' && (version < '2' || version > '9')) return {"an unknown TZif version"};
    // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
    std::array<std::int64_t, 6> counts{};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        counts[i] = count_at(bytes, position + 20 + 4 * i);
        if (counts[i] < 0) return {"a negative count in its header"};
    }
    const auto [isut, isstd, leaps, times, types, chars] = counts;
    if (types == 0) return {"no local time types"};
    if (types > most_types) return {"more local time types than can be numbered"};
    if (chars == 0) return {"no time zone abbreviations"};
    if ((isut != 0 && isut != types) || (isstd != 0 && isstd != types))
        return {"indicator counts unlike its count of local time types"};
    const std::int64_t data =
        times * (time_size + 1) + types * 6 + chars + leaps * (time_size + 4) + isstd + isut;
    position += header_size;
    if (data > static_cast<std::int64_t>(bytes.size() - position))
        return {"less data than its header counts"};
    Block block;
    block.leap_seconds = leaps > 0;
    // The changes' times in order, the type each changes to, then each type's offset first.
    const auto time_of = [&](std::int64_t change) {
        return time_at(bytes, position + static_cast<std::size_t>(change * time_size), time_size);
    };
    const std::size_t type_indices = position + static_cast<std::size_t>(times * time_size);
    const std::size_t type_records = type_indices + static_cast<std::size_t>(times);
    const auto offset_of = [&](std::int64_t type) {
        return count_at(bytes, type_records + static_cast<std::size_t>(type * 6));
    };
    // Type 0 holds before the first change. A change to the offset already in force (zic adds
    // one where 32-bit times end) changes nothing.
    std::int64_t offset = offset_of(0);
    for (std::int64_t change = 0; change < times; ++change) {
        const auto type = static_cast<unsigned char>(bytes[type_indices + change]);
        if (type >= types) return {"a change to a local time type it does not have"};
        if (offset_of(type) != offset) block.last_change = time_of(change);
        offset = offset_of(type);
    }
    if (times > 0) block.last_transition = time_of(times - 1);
    position += static_cast<std::size_t>(data);
    return block;
}

// Whether CCTZ gives a zone the offsets of its file's rule after the file's list: compared at
// each of the rule's changes and a second before, and at two instants of each year, in the
// list's last year, the two after it and a century and four centuries on.
bool follows_rule(const cctz::time_zone& zone, const PosixRule& rule,
                  std::optional<std::int64_t> last_transition) {
    const std::chrono::year first = last_transition ? utc_year(*last_transition) : utc_year(0);
    for (const int later : {0, 1, 2, 100, 400}) {
        const std::chrono::year year = first + std::chrono::years{later};
        const auto start = [&](std::chrono::month month) {
            return std::chrono::sys_seconds{std::chrono::sys_days{year / month / 1}}
                .time_since_epoch()
                .count();
        };
        std::vector<std::int64_t> instants = {start(std::chrono::January),
                                              start(std::chrono::July)};
        if (rule.summer) {
            for (const auto& [at, after] : changes_in(rule, year)) {
                instants.push_back(at - 1);
                instants.push_back(at);
            }
        }
        for (const std::int64_t utc : instants) {
            if (last_transition && utc <= *last_transition) continue;
            const cctz::time_point<cctz::seconds> instant{cctz::seconds{utc}};
            if (zone.lookup(instant).offset != offset_by_rule(rule, utc)) return false;
        }
    }
    return true;
}

}  // namespace

TzifCheck check_tzif(std::string_view bytes) {
    const auto refused = [](TzifCheck::Verdict verdict, std::string_view why) {
        TzifCheck check;
        check.verdict = verdict;
        check.why = why;
        return check;
    };
    std::size_t position = 0;
    Block block = read_block(bytes, position, 4);
    if (!block.fault.empty()) return refused(TzifCheck::Verdict::damaged, block.fault);
    const bool version_1 = bytes[4] == '\0';
    std::string_view rule;
    if (!version_1) {
        // Version 2 and later: the same again with 8-byte times, then the rule for later years
        // between two newlines. The library reads this second block alone.
        const bool first_leaps = block.leap_seconds;
        block = read_block(bytes, position, 8);
        if (!block.fault.empty()) return refused(TzifCheck::Verdict::damaged, block.fault);
        block.leap_seconds = block.leap_seconds || first_leaps;
        const std::string_view footer = bytes.substr(position);
        const std::size_t end = footer.empty() ? std::string_view::npos : footer.find('\n', 1);
        if (footer.empty() || footer[0] != '\n' || end == std::string_view::npos)
            return refused(TzifCheck::Verdict::damaged, "no rule for the years after its list");
        rule = footer.substr(1, end - 1);
    }
    // Their times count leap seconds, which the clock's do not.
    if (block.leap_seconds)
        return refused(TzifCheck::Verdict::unusable, "leap-second zone files are not supported");
    // Without a rule the last local time type holds after the list. The list of a file without
    // one ends in 2037 at the latest, where 32-bit times end: a zone that still changed in that
    // year keeps changing after it, and what it does then is not in the file.
    constexpr std::int64_t year_2037 = 2'114'380'800;
    if (rule.empty() && block.last_change && *block.last_change >= year_2037) {
        return refused(TzifCheck::Verdict::unusable,
                       version_1
                           ? "a version 1 file, which has no rule for the years after its list"
                           : "an empty rule for the years after its list");
    }
    TzifCheck sound;
    sound.rule = rule;
    sound.last_transition = block.last_transition;
    return sound;
}

// CCTZ reads a relative name below TZDIR: every path handed to it is absolute.
SystemZones::SystemZones(const std::string& directory)
    : directory_(std::filesystem::absolute(directory).string()) {}

SystemZones SystemZones::from_environment() {
    const char* directory = std::getenv("TZDIR");
    return SystemZones(directory != nullptr && *directory != '\0' ? directory
                                                                  : "/usr/share/zoneinfo");
}

std::unique_ptr<const TimeZone> SystemZones::load(std::string_view name) const {
    const std::string path = directory_ + "/" + std::string(name);
    const std::string zone = "time zone " + std::string(name);
    const auto damaged = [&](std::string_view fault) {
        return ZoneUnavailable(zone + " is damaged: " + path + ": " + std::string(fault));
    };
    const auto unusable = [&](std::string_view why) {
        return ZoneUnavailable(zone + " cannot be used: " + path + ": " + std::string(why));
    };
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw ZoneMissing(zone + " is missing: there is no " + path + " (tzdata, TZDIR)");
        if (error == ELOOP) throw damaged("a loop of symbolic links");
        throw ZoneUnavailable(zone + " cannot be read: " + path + ": " + std::strerror(error));
    }
    std::string bytes;
    struct stat status {};
    const bool regular = fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode);
    if (regular) {
        bytes.resize(largest_file + 1);
        std::size_t size = 0;
        ssize_t got = 0;
        while (size < bytes.size() &&
               (got = read(file.get(), bytes.data() + size, bytes.size() - size)) > 0)
            size += static_cast<std::size_t>(got);
        bytes.resize(size);
    }
    if (!regular) throw damaged(S_ISDIR(status.st_mode) ? "a directory" : "not a regular file");
    if (bytes.size() > largest_file) throw damaged("too large for a zone file");
    const TzifCheck check = check_tzif(bytes);
    if (check.verdict == TzifCheck::Verdict::damaged) throw damaged(check.why);
    if (check.verdict == TzifCheck::Verdict::unusable) throw unusable(check.why);
    // CCTZ reads the file again: the path is the name, so that the file checked is the one read.
    cctz::time_zone loaded;
    if (!cctz::load_time_zone(path, &loaded)) throw damaged("data the zone library (CCTZ) refuses");
    if (!check.rule.empty()) {
        const std::optional<PosixRule> rule = read_posix_rule(check.rule);
        if (!rule) throw unusable("a rule for the years after its list that cannot be read");
        // CCTZ 2.3 takes the years after a file's list from the list's last two changes where
        // those differ from the file's rule: such a zone would show wrong times.
        if (!follows_rule(loaded, *rule, check.last_transition))
            throw unusable(
                "the zone library (CCTZ) would not follow its rule for the years after its list");
    }
    return std::make_unique<CctzZone>(loaded);
}

}  // namespace stundenring::linux_system
