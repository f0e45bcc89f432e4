// Entry point of the page: chooses the times it shows, then runs the program on the web machine.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/program.h"
#include "console/console.h"
#include "core/places.h"
#include "core/true_zones.h"
#include "machines/web/browser_zones.h"
#include "machines/web/web_machine.h"

namespace {

// "echt" or "damals", as the page's line under the picture has it chosen.
EM_JS(bool, stundenring_page_wants_true_times, (), {
    return typeof stundenring !== "undefined" && stundenring.times === "echt";
});

EM_JS(void, stundenring_page_note, (const char* text), {
    if (typeof stundenring !== "undefined") stundenring.note(UTF8ToString(text));
});

EM_JS(void, stundenring_page_tell, (const char* text), {
    if (typeof stundenring !== "undefined") stundenring.tell(UTF8ToString(text));
});

// The visitor's own places as a places file's text, or null for the old places; the editor is
// offered the old ones as a start.
EM_JS(char*, stundenring_page_places, (const char* old), {
    if (typeof stundenringPlaces === "undefined") return 0;
    stundenringPlaces.offer(UTF8ToString(old));
    const text = stundenringPlaces.text();
    if (text === null) return 0;
    const size = lengthBytesUTF8(text) + 1;
    const copy = _malloc(size);
    stringToUTF8(text, copy, size);
    return copy;
});

EM_JS(void, stundenring_page_places_refused, (int line, const char* what), {
    if (typeof stundenringPlaces === "undefined") return;
    stundenringPlaces.refuse(line, UTF8ToString(what));
});

// The visitor's own places in the browser's zones, checked as a places file is; nothing for the
// old places, or when the list is refused, which the editor then shows beside its line.
std::optional<stundenring::CityZones> own_places() {
    using namespace stundenring;
    const std::unique_ptr<char, decltype(&std::free)> text(
        stundenring_page_places(places_file_text(old_places()).c_str()), &std::free);
    if (!text) return std::nullopt;
    const web::BrowserZoneDatabase zones;
    PlacesReading reading = read_places(text.get(), zones);
    if (reading.fault) {
        stundenring_page_places_refused(reading.fault->line, reading.fault->what.c_str());
        stundenring_page_tell("Ihre Orte gehen so nicht; es gelten die alten Orte.");
        return std::nullopt;
    }
    return std::optional<CityZones>(std::in_place, zones, std::move(reading.places));
}

}  // namespace

int main() {
    using namespace stundenring;
    // Every visitor sees what a PC in Germany showed: Berlin's civil time, each place a fixed
    // number of hours from it. True local times take the visitor's own clock and the browser's
    // zones.
    std::unique_ptr<const TimeZone> clock_zone;
    std::optional<CityZones> true_zones;
    const bool has_zones = web::browser_has_zones();
    if (has_zones) true_zones = own_places();
    if (true_zones) {
        // Own places are shown in true local times, whichever times are chosen.
        clock_zone = web::device_zone();
        const std::optional<std::string> name = web::visitor_zone_name();
        stundenring_page_note(("Die Uhr zeigt Ihre Ortszeit (" + name.value_or("Zone unbekannt") +
                               "), Ihre Orte ihre echte Ortszeit.")
                                  .c_str());
    } else if (!has_zones) {
        clock_zone = web::device_zone();
        stundenring_page_note("Die Uhr zeigt die Zeit dieses Geräts als MEZ.");
        stundenring_page_tell(
            "Dieser Browser kennt keine Zeitzonen: echte Ortszeiten gibt es hier nicht.");
    } else if (stundenring_page_wants_true_times()) {
        try {
            true_zones.emplace(web::BrowserZoneDatabase{});
            for (const std::string& note : true_zones->notes())
                stundenring_page_tell(("Ohne Zeit: " + note).c_str());
            clock_zone = web::device_zone();
            const std::optional<std::string> name = web::visitor_zone_name();
            stundenring_page_note(("Die Uhr zeigt Ihre Ortszeit (" +
                                   name.value_or("Zone unbekannt") +
                                   "), jeder Ort seine echte Ortszeit.")
                                      .c_str());
        } catch (const ZoneUnavailable& error) {
            stundenring_page_tell(
                (std::string("Echte Ortszeiten gibt es hier nicht: ") + error.what()).c_str());
        }
    }
    if (!clock_zone) {
        clock_zone = web::BrowserZoneDatabase{}.load("Europe/Berlin");
        stundenring_page_note(
            "Die Uhr zeigt die Berliner Zeit, jeder Ort feste Stunden davon, wie damals.");
    }

    web::WebMachine machine(std::move(clock_zone));
    int status = 0;
    {
        Console console(machine);
        Program program(console, true_zones ? &*true_zones : nullptr);
        status = program.run();
        machine.finish();
    }
    return status;
}
