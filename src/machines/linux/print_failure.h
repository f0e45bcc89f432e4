// What a failed lp run means, as one German line for the alert box.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "machines/linux/print_server.h"

namespace stundenring::linux_system {

// The reason for lp's exit status and what it wrote on standard error (UTF-8), in CP437: the
// common failures in German, whatever language lp speaks in (English or German), and else lp's
// own first line. lp says the same for a server out of reach as for a missing default printer,
// so ask_print_server is asked, when that is what lp said, to tell them apart.
std::string print_failure_reason(std::string_view lp_error_output, int lp_exit_status,
                                 const std::function<PrintServer()>& ask_print_server);

}  // namespace stundenring::linux_system
