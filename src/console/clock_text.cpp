// Reads typed clock times and dates field by field, writes them back as texts and counts their
// days.
#include "console/clock_text.h"

#include <charconv>
#include <cstddef>
#include <string>

namespace stundenring {

namespace {

// A field that does not start with a digit reads as this, which no check accepts.
constexpr int not_a_field = 255;

// Walks a typed text field by field; a field is at most two digits.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    std::size_t remaining() const { return text_.size() - position_; }

    // The next field: 0 at the end of the text, not_a_field when no digit follows
    // (that byte stays unread), otherwise the value of one or two digits.
    int field() {
        if (remaining() == 0) {
            return 0;
        }
        if (!is_digit(text_[position_])) {
            return not_a_field;
        }
        int value = text_[position_++] - '0';
        if (remaining() > 0 && is_digit(text_[position_])) {
            value = value * 10 + (text_[position_++] - '0');
        }
        return value;
    }

    // Steps over the next byte when it is c.
    bool skip(char c) {
        if (remaining() > 0 && text_[position_] == c) {
            ++position_;
            return true;
        }
        return false;
    }

private:
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    std::string_view text_;
    std::size_t position_ = 0;
};

// value as printf's %0<width>d writes it: zeros after the sign up to width characters. Kept
// free of printf, since the header's time is written with it every pass.
void append_field(std::string& text, int value, int width) {
    char digits[24];
    const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    const char* const end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const auto length = static_cast<int>(end - digits) + (value < 0 ? 1 : 0);
    if (value < 0) text += '-';
    if (length < width) text.append(static_cast<std::size_t>(width - length), '0');
    text.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

std::optional<TimeOfDay> read_clock_time(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    FieldReader reader(text);
    TimeOfDay time;
    time.hour = reader.field();
    reader.skip(':');
    time.minute = reader.field();
    reader.skip(':');
    time.second = reader.field();
    reader.skip(',');
    time.hundredths = reader.field();
    if (time.hour > 23 || time.minute > 59 || time.second > 59 || time.hundredths > 99) {
        return std::nullopt;
    }
    return time;
}

std::optional<CalendarDate> read_clock_date(std::string_view text) {
    FieldReader reader(text);
    const int first = reader.field();
    const bool month_first = reader.skip('/');
    if (!month_first) {
        reader.skip('.');
    }
    const int second = reader.field();
    if (!reader.skip('/')) {
        reader.skip('.');
    }

    CalendarDate date;
    date.month = month_first ? first : second;
    date.day = month_first ? second : first;
    const int y = reader.field();
    if (reader.remaining() == 2) {
        date.year = 100 * y + reader.field();
    } else {
        date.year = y >= 80 ? 1900 + y : 2000 + y;
    }

    if (date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > days_in_month(date.month, date.year) || date.year < first_valid_year ||
        date.year > last_valid_year) {
        return std::nullopt;
    }
    return date;
}

std::string time_text(const TimeOfDay& time) {
    std::string text;
    append_field(text, time.hour, 2);
    text += ':';
    append_field(text, time.minute, 2);
    text += ':';
    append_field(text, time.second, 2);
    return text;
}

std::string date_text(const CalendarDate& date) {
    std::string text;
    append_field(text, date.day, 2);
    text += '.';
    append_field(text, date.month, 2);
    text += '.';
    if (date.year >= 0 && date.year <= 9999) {
        append_field(text, date.year, 4);
    } else {
        text += "????";  // a year four digits cannot hold
    }
    return text;
}

std::chrono::sys_days calendar_day(const CalendarDate& date) {
    using namespace std::chrono;
    return year{date.year} / month{static_cast<unsigned>(date.month)} /
           day{static_cast<unsigned>(date.day)};
}

CalendarDate calendar_date(std::chrono::sys_days day) {
    const std::chrono::year_month_day date{day};
    return CalendarDate{static_cast<int>(static_cast<unsigned>(date.day())),
                        static_cast<int>(static_cast<unsigned>(date.month())),
                        static_cast<int>(date.year())};
}

bool is_leap_year(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int days_in_month(int month, int year) {
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    if (month == 2 && is_leap_year(year)) {
        return 29;
    }
    return lengths[month - 1];
}

}  // namespace stundenring
