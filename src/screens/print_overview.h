// Menu item 4: the overview as a page of text for the printer.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "core/true_zones.h"

namespace stundenring {

// The overview at this moment: title with date and time, a rule, the two blocks of city
// rows side by side as on the screen, a rule. CP437 lines, as the screen rows show them;
// with zones, in the places' true local times with their day markers.
std::vector<std::string> overview_lines(Console& console, const CityZones* true_zones = nullptr);

// Prints the overview; when the printer is not ready, says so in an alert box.
void print_overview(Console& console, const CityZones* true_zones = nullptr);

}  // namespace stundenring
