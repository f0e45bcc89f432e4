// Fuzzes the main cycle's sleeping through quiet passes: a random script of keys, clicks,
// breaks and clock steps, played with sleeping off and on, in the old places or in own places,
// shows and does the same at every tick and leaves each screen with the same state, and
// sleeping wakes the program no more often.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/scan_codes.h"
#include "core/true_zones.h"
#include "fuzz_support.h"
#include "support/differential_run.h"

namespace stundenring::fuzz {
namespace {

constexpr std::int64_t ms = 1'000'000;
// Enough for seconds, a minute boundary and the way into the menu and back, and short enough
// that an input takes milliseconds.
constexpr std::int64_t longest_script_ns = 6000 * ms;

struct Key {
    std::uint8_t character, scan_code;
};
// Keys the overview, the menu and the prompts for the own time and the clock answer, and some
// they do not. New keys go last, so that the seeds keep their meaning.
constexpr std::array<Key, 15> script_keys = {{
    {' ', 0},
    {'1', 0},
    {'2', 0},
    {'4', 0},
    {'0', 0},
    {13, 0},
    {27, 0},
    {'a', 0},
    {'5', 0},
    {':', 0},
    {0, scan::f1},
    {0, scan::insert},
    {'3', 0},
    {'.', 0},
    {'9', 0},
}};

// Zones of a fixed offset, named by their quarter hours from UTC ("-14", "22"); Berlin keeps
// winter time.
class QuarterHourZones final : public ZoneDatabase {
    class Fixed final : public TimeZone {
    public:
        explicit Fixed(std::int32_t offset_seconds) : offset_seconds_(offset_seconds) {}
        std::int32_t utc_offset_seconds(std::int64_t) const override { return offset_seconds_; }

    private:
        std::int32_t offset_seconds_;
    };

public:
    std::unique_ptr<const TimeZone> load(std::string_view name) const override {
        if (name == "Europe/Berlin") return std::make_unique<Fixed>(3600);
        return std::make_unique<Fixed>(std::stoi(std::string(name)) * 900);
    }
};

}  // namespace
}  // namespace stundenring::fuzz

// Input: the start (second and hundredths near a minute boundary), then operations of a byte
// and its arguments: a key, a flood of keys, a click, a break, a clock step, a stop or a wait.
// Each happens at the script's time so far; a wait moves it on, to any nanosecond.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stundenring;
    using testing::ScriptEvent;
    fuzz::Bytes bytes(data, size);
    const int second = 50 + bytes.byte() % 10;
    const int hundredths = bytes.byte() % 100;
    const LocalDateTime start{CalendarDate{31, 12, 1999}, TimeOfDay{23, 59, second, hundredths}};
    std::vector<ScriptEvent> events;
    std::int64_t at_ns = 0;
    while (!bytes.empty() && at_ns < fuzz::longest_script_ns) {
        const std::uint8_t op = bytes.byte();
        switch (op % 8) {
            case 0:
            case 1: {
                const fuzz::Key key = fuzz::script_keys[bytes.byte() % fuzz::script_keys.size()];
                events.push_back({ScriptEvent::key, at_ns, key.character, key.scan_code});
                break;
            }
            case 2: {
                const int count = 1 + bytes.byte() % 80;
                for (int i = 0; i < count; ++i)
                    events.push_back({ScriptEvent::key, at_ns, 'x'});
                break;
            }
            case 3:
                events.push_back(
                    {ScriptEvent::click, at_ns, bytes.word() % 680 - 20, bytes.word() % 520 - 20});
                break;
            case 4:
                events.push_back({ScriptEvent::break_request, at_ns});
                break;
            case 5:
                events.push_back(
                    {ScriptEvent::clock_step, at_ns, static_cast<std::int16_t>(bytes.word()) * 37});
                break;
            case 6: {
                // Virtual time moves on while the program stands still: so does the script.
                const int stop_ms = bytes.word() % 3000;
                events.push_back({ScriptEvent::stop, at_ns, stop_ms});
                at_ns += stop_ms * fuzz::ms;
                break;
            }
            default:
                at_ns += bytes.quad() % (1500 * fuzz::ms);
                break;
        }
    }
    // What the script leaves chooses the places: none, the old ones at fixed offsets; else 1 to
    // 22 own places at quarter hours from UTC-12 to UTC+14, across the date line and with rows
    // left empty.
    std::vector<Place> places(bytes.byte() % (most_places + 1));
    for (Place& place : places)
        place = {"Ort.................", std::to_string(bytes.byte() % 105 - 48), 0};
    std::optional<CityZones> own;
    if (!places.empty()) own.emplace(fuzz::QuarterHourZones{}, std::move(places));
    const testing::DifferentialOutcome outcome =
        testing::play_twice(start, events, at_ns + 1000 * fuzz::ms, own ? &*own : nullptr);
    fuzz::require(outcome.difference.empty(), "sleeping shows and does what waking does",
                  outcome.difference);
    fuzz::require(outcome.waits_sleeping <= outcome.waits_plain, "sleeping wakes no more often",
                  std::to_string(outcome.waits_sleeping) + " waits against " +
                      std::to_string(outcome.waits_plain));
    return 0;
}
