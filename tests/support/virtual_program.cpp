// The lockstep harness of the flow tests: the body runs on a stack of its own, switched to
// and from on the test's thread, so that the test and the body never run at the same time.
#include "support/virtual_program.h"

#include <sys/mman.h>
#include <ucontext.h>

#include <cassert>
#include <cstddef>
#include <exception>
#include <fstream>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define STUNDENRING_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STUNDENRING_ASAN 1
#endif
#endif
#ifdef STUNDENRING_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace stundenring::testing {

// Runs console code on a thread of its own while a test moves virtual time. The constructor sets
// the clock and holds the program, start launches the body and lets it reach its first wait, and
// stop unwinds and joins it.
bool write_pgm(const Framebuffer& screen, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << Framebuffer::width << ' ' << screen.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(screen.pixels.data()),
              static_cast<std::streamsize>(screen.pixels.size()));
    return static_cast<bool>(out);
}

namespace {

// As much as a thread gets by default; only the pages the body touches are taken.
constexpr std::size_t stack_size = 8 << 20;
constexpr std::size_t guard_size = 64 << 10;  // below it, to stop an overflow at once

// The address sanitizer keeps a picture of the stack in use; it is told of each switch.
struct StackSwitch {
#ifdef STUNDENRING_ASAN
    void leave(const void* to_bottom, std::size_t to_size, bool for_good) {
        __sanitizer_start_switch_fiber(for_good ? nullptr : &fake_stack, to_bottom, to_size);
    }
    void arrive(const void** from_bottom = nullptr, std::size_t* from_size = nullptr) {
        __sanitizer_finish_switch_fiber(fake_stack, from_bottom, from_size);
    }
    void* fake_stack = nullptr;
#else
    void leave(const void*, std::size_t, bool) {}
    void arrive(const void** = nullptr, std::size_t* = nullptr) {}
#endif
};

}  // namespace

struct VirtualRun::Body {
    explicit Body(VirtualRun& run, std::function<int()> code) : run(run), code(std::move(code)) {
        void* mapped = mmap(nullptr, guard_size + stack_size, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc{};
        mprotect(mapped, guard_size, PROT_NONE);
        stack = static_cast<char*>(mapped);
        getcontext(&own);
        own.uc_stack.ss_sp = stack + guard_size;
        own.uc_stack.ss_size = stack_size;
        // makecontext hands over ints only.
        const auto self = reinterpret_cast<std::uintptr_t>(this);
        makecontext(&own, reinterpret_cast<void (*)()>(&Body::enter), 2,
                    static_cast<unsigned>(self >> 32), static_cast<unsigned>(self));
    }
    ~Body() { munmap(stack, guard_size + stack_size); }
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    static void enter(unsigned high, unsigned low) {
        auto& body = *reinterpret_cast<Body*>(std::uintptr_t{high} << 32 | low);
        body.own_side.arrive(&body.test_bottom, &body.test_size);
        try {
            body.run.exit_status_ = body.code();
        } catch (const VirtualMachine::Shutdown&) {
        } catch (const RuntimeError& error) {
            body.run.exit_status_ = error.number;
        } catch (...) {
            body.escaped = std::current_exception();
        }
        body.ended = true;
        body.own_side.leave(body.test_bottom, body.test_size, true);
        swapcontext(&body.own, &body.test);  // never resumed
    }

    // From the test until the body hands back or ends; what it let escape comes out here.
    void resume() {
        assert(!on_own_stack && !ended);
        on_own_stack = true;
        test_side.leave(stack + guard_size, stack_size, false);
        swapcontext(&test, &own);
        test_side.arrive();
        on_own_stack = false;
        if (escaped) std::rethrow_exception(std::exchange(escaped, nullptr));
    }
    // From the body's wait, back to the test; on stop() it unwinds from there.
    void hand_back() {
        own_side.leave(test_bottom, test_size, false);
        swapcontext(&own, &test);
        own_side.arrive(&test_bottom, &test_size);
        if (stopping) throw VirtualMachine::Shutdown{};
    }

    VirtualRun& run;
    std::function<int()> code;
    char* stack = nullptr;
    ucontext_t own{}, test{};
    StackSwitch own_side, test_side;
    const void* test_bottom = nullptr;
    std::size_t test_size = 0;
    bool on_own_stack = false;
    bool ended = false;
    bool stopping = false;
    std::exception_ptr escaped;
};

VirtualRun::VirtualRun(const LocalDateTime& start) {
    machine.set_wall_clock(start);
    start_ns_ = machine.now_ns();
}

VirtualRun::~VirtualRun() {
    stop();
}

void VirtualRun::stop() {
    if (!body_ || body_->ended) return;
    body_->stopping = true;
    body_->resume();
}

void VirtualRun::start(std::function<int()> body) {
    assert(!body_ && "one body a run");
    body_ = std::make_unique<Body>(*this, std::move(body));
    run_for_ns(0);
}

void VirtualRun::run_for_ns(std::int64_t duration_ns) {
    assert(body_ && "started");
    if (body_->ended) return;
    // Once the body has ended, a hand-back still due does nothing.
    machine.act_later(duration_ns, [body = body_.get()] {
        if (body->on_own_stack) body->hand_back();
    });
    body_->resume();
}

void VirtualRun::run_until_tick(std::int64_t tick) {
    const std::int64_t target = start_ns_ + tick_start_ns(tick);
    const std::int64_t now = machine.now_ns();
    if (target >= now) run_for_ns(target - now);
}

VirtualProgram::VirtualProgram(const LocalDateTime& start, ScreenId first,
                               const CityZones* true_zones)
    : VirtualRun(start), program(console, true_zones) {
    // The parameter start hides the method of that name, hence this->. The thread starts only
    // here, once program is built.
    this->start([this, first] { return program.run(first); });
}

}  // namespace stundenring::testing
