#include "foundation/platform/interruption.h"

#include <atomic>
#include <csignal>

namespace {

// Lock-free, so the handler may store it and any thread may read it.
std::atomic<int> pending{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onSignal(int signal)
{
    int none = 0;
    pending.compare_exchange_strong(none, signal);
}

} // namespace

void Interruption::install()
{
    // Once per process: installed again after a first signal, the handler
    // would take the second one too, which is meant to end the process.
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls go on after the handler (no EINTR in the middle of a
    // write), and the handler is used once: a second signal does what it
    // would have done without it.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the process was started with ignored (SIGINT of a job
        // that a shell runs in the background, or under nohup) stays so.
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

int Interruption::signal() { return pending.load(std::memory_order_relaxed); }

void Interruption::throwIfRequested()
{
    if (const int s = signal())
        throw InterruptedException(s);
}

void Interruption::request(int signal) { pending.store(signal); }

void Interruption::clear() { pending.store(0); }
