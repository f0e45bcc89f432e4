// Composing the printed overview from the same city selection and row text as the screen.
#include "screens/print_overview.h"

#include <optional>

#include "console/clock_text.h"
#include "console/cp437.h"
#include "console/text.h"
#include "core/city_row.h"
#include "core/city_table.h"
#include "core/true_zones.h"

namespace stundenring {

namespace {

// A reason longer than this would make the box too wide for the screen.
constexpr std::size_t reason_limit = 70;
constexpr int rows_per_block = 11;
constexpr std::string_view rule =
    " ----------------------------------------------------------------------------";

// The reason as one plain line of the box: "|" and "\" would be read as markup.
std::string box_line(std::string_view reason) {
    // The reason is cut before it is escaped, so the limit counts the characters shown and a cut
    // cannot separate a backslash from the character it protects. A reason of 70 bars becomes 140
    // bytes but still shows as 70.
    std::string line;
    for (const char c : reason.substr(0, reason_limit)) {
        if (c == '|' || c == '\\') line += '\\';
        line += c;
    }
    return line;
}

}  // namespace

std::vector<std::string> overview_lines(Console& console, const CityZones* true_zones) {
    std::string date;
    std::string time;
    std::optional<ShownMoment> moment;
    if (true_zones != nullptr) {
        const LocalDateTime reading = console.clock_reading();
        date = date_text(reading.date);
        time = time_text(reading.time);
        moment = ShownMoment{utc_seconds(reading), reading.date};
    } else {
        date = console.clock_date();
        time = console.clock_time();
    }
    AppState rows;
    rows.hour_text = text_left(time, 2);
    rows.minute_text = text_mid(time, 4, 2);
    rows.current_hour = text_to_number(rows.hour_text);

    std::vector<std::string> lines;
    lines.push_back(" STUNDENRING" + std::string(44, ' ') + date + "   " + time);
    lines.emplace_back(rule);
    lines.emplace_back();
    for (int line = 0; line < rows_per_block; ++line) {
        std::string text;
        for (const int index : {line, line + rows_per_block}) {
            rows.city_index = index;
            if (moment) {
                select_city_at(rows, *true_zones, *moment);
            } else {
                select_city(rows);
            }
            const std::string row = city_row_text(rows);
            if (row.empty()) continue;  // after the last of the places
            text.resize(static_cast<std::size_t>(rows.city_column) - 1, ' ');
            text += row;
        }
        lines.push_back(std::move(text));
    }
    lines.emplace_back();
    lines.emplace_back(rule);
    return lines;
}

void print_overview(Console& console, const CityZones* true_zones) {
    std::string page;
    for (const std::string& line : overview_lines(console, true_zones))
        page += cp437_to_utf8(line) + '\n';
    std::string failure;
    if (console.print_page(page, failure)) return;
    console.alert_box(alert_stop_icon, "Drucker nicht bereit|" + box_line(failure), 1, "OK");
}

}  // namespace stundenring
