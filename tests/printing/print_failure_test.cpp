// What lp's words become in the print failure box, and which print server lp talks to.
#include "machines/linux/print_failure.h"

#include <gtest/gtest.h>

#include "console/alert_box.h"
#include "machines/linux/print_server.h"

namespace stundenring::linux_system {
namespace {

// Runs two tables of cases. In the first, lp's error output and exit status go in and one short
// German reason must come out; in the second, settings from the environment and the client
// configuration must give one server address. No lp is started: words, status and server check are
// all handed in, so no print server is needed. The two constants are the answers the check can
// give, a server that is reachable and one that is not.
const PrintServer answering{"/run/cups/cups.sock", true};
const PrintServer silent{"localhost:631", false};

// lp's words as cups-client 2.4 writes them (LANG=C and LANG=de_DE.UTF-8), measured against
// a private cupsd, a dead socket and a dead port.
TEST(PrintFailureTest, LpsWordsBecomeAGermanReason) {
    struct Case {
        const char* lp_said;
        int status;
        const PrintServer* server;  // what the server check finds; nullptr: must not be asked
        const char* reason;
    };
    // lp's words come in as UTF-8, and the reason goes out in the screen's code page with one byte
    // per character: \xc3\xa4 becomes \x84 and \xc3\xbc becomes \x81. The literal before "B" is
    // split because a hex escape takes in every hex digit that follows, and B is one. Missing
    // printers are put down to the server when it does not answer, so the same words appear with
    // both servers.
    const Case cases[] = {
        // the common failures, in both languages lp speaks
        {"lp: Error - No default destination.\n", 1, &answering,
         "Kein Standarddrucker eingestellt"},
        {"lp: Fehler - Kein voreingestelltes Ziel.\n", 1, &answering,
         "Kein Standarddrucker eingestellt"},
        {"lp: Error - No default destination.\n", 1, &silent,
         "Druckserver nicht erreichbar: localhost:631"},
        {"lp: Fehler - Kein voreingestelltes Ziel.\n", 1, &silent,
         "Druckserver nicht erreichbar: localhost:631"},
        {"lp: Destination \"Stundenring\" is not accepting jobs.\n", 1, nullptr,
         "Drucker Stundenring nimmt keine Auftr\x84ge an"},
        {"lp: Ziel \xe2\x80\x9e"
         "B\xc3\xbcro\xe2\x80\x9c akzeptiert keine Druckauftr\xc3\xa4ge.\n",
         1, nullptr, "Drucker B\x81ro nimmt keine Auftr\x84ge an"},
        {"lp: Error - scheduler not responding.\n", 1, nullptr, "Druckserver antwortet nicht"},
        {"lp: Fehler - Zeitplandienst antwortet nicht.\n", 1, nullptr,
         "Druckserver antwortet nicht"},
        // a default printer named where it does not exist, or no server behind the name
        {"lp: Error - PRINTER environment variable names default destination that does not "
         "exist.\n",
         1, &answering, "Drucker aus PRINTER nicht vorhanden"},
        {"lp: Fehler - PRINTER Umgebungsvariable f\xc3\xbcr ein voreingestelltes Ziel existiert "
         "nicht.\n",
         1, &answering, "Drucker aus PRINTER nicht vorhanden"},
        {"lp: Error - LPDEST environment variable names default destination that does not "
         "exist.\n",
         1, &answering, "Drucker aus LPDEST nicht vorhanden"},
        {"lp: Fehler - LPDEST-Umgebungsvariable benennt standardm\xc3\xa4\xc3\x9fig ein Ziel, das "
         "nicht existiert.\n",
         1, &answering, "Drucker aus LPDEST nicht vorhanden"},
        {"lp: Error - ~/.cups/lpoptions file names default destination that does not exist.\n", 1,
         &answering, "Drucker aus lpoptions nicht vorhanden"},
        {"lp: Fehler - /etc/cups/lpoptions Datei enth\xc3\xa4lt ein nicht existierendes "
         "voreingestelltes Ziel.\n",
         1, &answering, "Drucker aus lpoptions nicht vorhanden"},
        {"lp: Error - PRINTER environment variable names default destination that does not "
         "exist.\n",
         1, &silent, "Druckserver nicht erreichbar: localhost:631"},
        {"lp: Error - The printer or class does not exist.\n", 1, &answering,
         "Drucker nicht vorhanden"},
        {"lp: Fehler - Der Drucker oder die Klasse existiert nicht.\n", 1, &silent,
         "Druckserver nicht erreichbar: localhost:631"},
        // the rest: lp's own first line, or its status when it said nothing
        {"lp: Error - unable to queue from stdin - Broken pipe.\nmore\n", 1, nullptr,
         "lp: Error - unable to queue from stdin - Broken pipe."},
        {"lp: erreur - plus de papier \r\n", 1, nullptr, "lp: erreur - plus de papier"},
        {"\xc3\xa4rger | mit \\ Zeichen\n", 1, nullptr, "\x84rger | mit \\ Zeichen"},
        {"", 3, nullptr, "lp meldet Fehler 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lp_said);
        int asked = 0;
        // The check is passed as a function so that it runs just for words that leave the cause
        // open. For a case with nullptr it still returns a valid server, so an unwanted call shows
        // up in the count below instead of reading through a null pointer.
        const std::string reason = print_failure_reason(c.lp_said, c.status, [&] {
            ++asked;
            return c.server != nullptr ? *c.server : answering;
        });
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(asked, c.server != nullptr ? 1 : 0);
        // The box holds the reason on one line beside its heading, without cutting it.
        EXPECT_TRUE(alert_size(parse_alert(3, "Drucker nicht bereit|" + reason, "OK"), 14));
        // With one byte per character the size is also the width in columns. The longest reason
        // here, lp's broken pipe line, has 53.
        EXPECT_LE(reason.size(), 70u);
    }
}

TEST(PrintServerTest, FoundAsTheCupsLibraryFindsIt) {
    // confs holds the text of the configuration files, the one that counts first at the front;
    // socket says whether the local socket is there. An empty string stands for a variable that
    // gives nothing.
    struct Case {
        const char* variable;
        std::vector<std::string> confs;
        bool socket;
        const char* port_variable;
        const char* address;
    };
    // The order of precedence is the variable, then the first file that names a server, then the
    // local socket, then localhost. Within one file the last ServerName wins, so "first" and
    // "last" give last:631. The port variable fills in a port only where the address has none:
    // printhost:8631 keeps its own although 631 is set. A bare ::1 gets brackets, as its colons
    // would otherwise run into the port.
    const Case cases[] = {
        {"", {}, true, "", "/run/cups/cups.sock"},
        {"", {}, false, "", "localhost:631"},
        {"", {}, false, "8631", "localhost:8631"},
        {"/tmp/x/cups.sock", {}, true, "", "/tmp/x/cups.sock"},
        {"printhost", {}, true, "", "printhost:631"},
        {"printhost:8631", {}, true, "631", "printhost:8631"},
        {"printhost:8631/version=1.1", {}, true, "", "printhost:8631"},
        {"printhost/version=1.1", {}, true, "", "printhost:631"},
        {"[::1]:8631", {}, true, "", "[::1]:8631"},
        {"::1", {}, true, "", "[::1]:631"},
        {"",
         {"# ServerName nothere\n  servername  user.example:700 \r\n", "ServerName sys"},
         true,
         "",
         "user.example:700"},
        {"", {"Encryption Never\n", "ServerName sys.example\n"}, true, "", "sys.example:631"},
        {"env", {"ServerName user\n"}, true, "", "env:631"},
        {"", {"ServerNameX other\nServerName\n"}, false, "", "localhost:631"},
        {"", {"ServerName first\nServerName last\n", "ServerName sys"}, true, "", "last:631"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " / " + c.port_variable);
        const PrintServerSettings settings{c.variable, c.confs, c.socket, c.port_variable};
        EXPECT_EQ(print_server_address(settings).text(), c.address);
    }
}

}  // namespace
}  // namespace stundenring::linux_system
