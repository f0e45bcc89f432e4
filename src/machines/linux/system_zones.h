// The system's zone files, as the C library finds them: TZDIR first, else /usr/share/zoneinfo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/zones.h"

namespace stundenring::linux_system {

// Zones read through CCTZ from TZif files of versions 1 to 4, slim or fat: their list of
// changes, and for the years after it what CCTZ makes of the rule at the file's end. Each file
// is checked first, so that a damaged one is reported instead of trusted to the library, and a
// zone whose later years the file or CCTZ do not give (no rule, or one CCTZ would not follow)
// is refused rather than shown wrong, as are leap-second files.
class SystemZones final : public ZoneDatabase {
public:
    explicit SystemZones(const std::string& directory);
    // The directory the C library reads: TZDIR when set and not empty.
    static SystemZones from_environment();

    std::unique_ptr<const TimeZone> load(std::string_view name) const override;
    const std::string& directory() const { return directory_; }

private:
    std::string directory_;
};

// What the bytes of a zone file are to the program, and why in a few words ("no local time
// types"): damaged when their structure is no sound TZif file's, unusable when it is one of a
// kind whose times the program cannot follow. Of a sound file, also the rule for the years
// after its list (empty when it has none) and the time of the list's last entry.
struct TzifCheck {
    enum class Verdict { sound, damaged, unusable };
    Verdict verdict = Verdict::sound;
    std::string why;
    std::string rule;
    std::optional<std::int64_t> last_transition;
};
TzifCheck check_tzif(std::string_view bytes);

}  // namespace stundenring::linux_system
