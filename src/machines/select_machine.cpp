// The choice of machine. No presenting machine is built in yet, so there is nothing to choose.
#include "machines/select_machine.h"

namespace stundenring {

std::unique_ptr<Machine> open_machine() {
    return nullptr;
}

}  // namespace stundenring
