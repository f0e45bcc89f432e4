// Whether a pass costs more, or the program holds more memory, the longer the overview runs.
// One live run on the virtual machine, looked at after 10^3, 10^5 and 10^6 passes.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/virtual_program.h"

namespace {

using namespace stundenring;

// Resident memory of this process in kB, from the kernel's own account.
long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace

int main() {
    constexpr int checkpoints[] = {1'000, 100'000, 1'000'000};
    // The cost is timed over the passes right after each checkpoint.
    constexpr int timed_passes = 10'000;
    testing::VirtualProgram run(testing::default_start, ScreenId::start_up);
    std::printf("[");
    const char* separator = "";
    for (const int passes : checkpoints) {
        run.run_passes(passes);
        const std::size_t heap_bytes = mallinfo2().uordblks;
        const long rss_kb = resident_kb();
        const auto start = std::chrono::steady_clock::now();
        run.run_passes(passes + timed_passes);
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        if (run.exit_status()) return 1;
        std::printf(
            "%s{\"passes\": %d, \"us_per_pass\": %.3f, \"heap_in_use_bytes\": %zu, "
            "\"rss_kb\": %ld}",
            separator, passes, spent.count() / timed_passes, heap_bytes, rss_kb);
        separator = ", ";
        std::fflush(stdout);
    }
    std::printf("]\n");
    return 0;
}
