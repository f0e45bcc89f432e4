// What a failed lp run means, as one German line for the alert box.
#include "machines/linux/print_failure.h"

#include <array>
#include <utility>

#include "console/cp437.h"

namespace stundenring::linux_system {

namespace {

enum class Meaning {
    no_default,
    named_default_missing,
    printer_missing,
    not_accepting,
    server_silent
};

struct LpMessage {
    std::string_view words;  // a part of the message that only it has
    Meaning meaning;
};

// What lp of cups-client 2.4 writes, in English and in its German catalogue; first match wins.
constexpr LpMessage lp_messages[] = {
    // words                                                  meaning
    {"No default destination", Meaning::no_default},
    {"Kein voreingestelltes Ziel", Meaning::no_default},
    {"names default destination that does not exist", Meaning::named_default_missing},
    {"Ziel existiert nicht", Meaning::named_default_missing},                       // PRINTER
    {"Ziel, das nicht existiert", Meaning::named_default_missing},                  // LPDEST
    {"nicht existierendes voreingestelltes Ziel", Meaning::named_default_missing},  // lpoptions
    {"Ziel das nicht existiert", Meaning::named_default_missing},  // ~/.cups/lpoptions
    {"The printer or class does not exist", Meaning::printer_missing},
    {"Der Drucker oder die Klasse existiert nicht", Meaning::printer_missing},
    {"is not accepting jobs", Meaning::not_accepting},
    {"akzeptiert keine Druckauftr\xc3\xa4ge", Meaning::not_accepting},
    {"scheduler not responding", Meaning::server_silent},
    {"Zeitplandienst antwortet nicht", Meaning::server_silent},
};

// Where a named default printer was named, as lp says it.
constexpr std::string_view default_sources[] = {"LPDEST", "PRINTER", "lpoptions"};

// The printer's name between the quotes lp puts around it: "..." in English, „...“ in German.
std::string quoted_name(std::string_view message) {
    const std::array<std::pair<std::string_view, std::string_view>, 2> quotes{
        {{"\"", "\""}, {"\xe2\x80\x9e", "\xe2\x80\x9c"}}};
    for (const auto& [open, close] : quotes) {
        const std::size_t start = message.find(open);
        if (start == std::string_view::npos) continue;
        const std::size_t end = message.find(close, start + open.size());
        if (end == std::string_view::npos) continue;
        return utf8_to_cp437(message.substr(start + open.size(), end - start - open.size()));
    }
    return {};
}

// The first line of what lp said, without trailing blanks.
std::string first_line(std::string_view error_output) {
    std::string_view line = error_output.substr(0, error_output.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    return utf8_to_cp437(line);
}

}  // namespace

std::string print_failure_reason(std::string_view lp_error_output, int lp_exit_status,
                                 const std::function<PrintServer()>& ask_print_server) {
    const LpMessage* known = nullptr;
    for (const LpMessage& message : lp_messages) {
        if (lp_error_output.find(message.words) != std::string_view::npos) {
            known = &message;
            break;
        }
    }
    if (known == nullptr) {
        std::string line = first_line(lp_error_output);
        return line.empty() ? "lp meldet Fehler " + std::to_string(lp_exit_status) : line;
    }
    switch (known->meaning) {
        case Meaning::not_accepting: {
            const std::string name = quoted_name(lp_error_output);
            return "Drucker " + (name.empty() ? "" : name + " ") + "nimmt keine Auftr\x84ge an";
        }
        case Meaning::server_silent:
            return "Druckserver antwortet nicht";
        case Meaning::no_default:
        case Meaning::named_default_missing:
        case Meaning::printer_missing:
            break;
    }
    // lp says these also when it reached no server at all.
    const PrintServer server = ask_print_server();
    if (!server.answers) return "Druckserver nicht erreichbar: " + utf8_to_cp437(server.address);
    if (known->meaning == Meaning::no_default) return "Kein Standarddrucker eingestellt";
    if (known->meaning == Meaning::named_default_missing) {
        for (const std::string_view source : default_sources) {
            if (lp_error_output.find(source) != std::string_view::npos)
                return "Drucker aus " + std::string(source) + " nicht vorhanden";
        }
    }
    return "Drucker nicht vorhanden";
}

}  // namespace stundenring::linux_system
