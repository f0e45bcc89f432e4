// Entry point of the page: runs the program on the web machine.
#include "app/program.h"
#include "console/console.h"
#include "machines/web/web_machine.h"

int main() {
    using namespace stundenring;
    web::WebMachine machine;
    int status = 0;
    {
        Console console(machine);
        Program program(console);
        status = program.run();
        machine.finish();
    }
    return status;
}
