// The program's one record of variables, shared by the main screen and every other screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stundenring {

class CityZones;

// Value-initialised: every number 0, every text empty. Numbers are doubles and are compared
// exactly, also where they only ever hold small whole numbers.
struct AppState {
    double display_mode = 0;  // 0 live time, 1 own time entered, 2 own-time run
    double pass_count = 0;
    double city_index = 0;
    double current_hour = 0;
    std::string hour_text;
    std::string minute_text;
    std::string last_key;
    std::string entered_time;
    std::string entered_hhmm;
    std::string saved_clock;
    // With true local times the instant the own time names, fixed when it was entered, so that
    // the whole run shows one moment; nothing for a typed text that is no time of day.
    std::optional<std::int64_t> own_time_utc_seconds;

    // Written by select_city for the row of the current pass.
    std::string city_label;
    double shifted_hour = 0;
    double city_column = 0;
    double city_row = 0;
    // With true local times "+1", "-1" or two blanks after the minutes: the place's date
    // against the machine's. Empty with the fixed offsets, which know no date.
    std::string day_marker;
    // With true local times, a place whose zone is not in the data: its row shows no time.
    bool time_unknown = false;

    // Working values of the row formatting.
    std::string hour_label;
    std::string hour_pad;
    double hour_label_length = 0;

    // Working values of the own-time entry and the date and time change.
    std::string typed_hour;
    std::string typed_minute;
    std::string new_date_text;
    std::string new_time_text;

    // The intro's growing wipe.
    double wipe_radius = 0;

    // Chosen at start-up (--true-zones, or the user's own places): the places shown and their
    // zones, so that every row shows the place's real local time. Null for the old places at
    // fixed offsets from MEZ.
    const CityZones* true_zones = nullptr;

    bool operator==(const AppState&) const = default;
};

}  // namespace stundenring
