// The grace period is kept by a one-shot timer armed in the handler: no thread, and
// nothing in the handlers that is not async-signal-safe.
#include "hosts/window_signals.h"

#include "hosts/window_gpu_probe.h"

#include <csignal>
#include <initializer_list>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Time for the flight to end as after Escape (report, text mode, files) before the
// process ends itself.
constexpr long GRACE_US = 800000;

volatile sig_atomic_t received = 0; // the signal that asked for the end, 0 for none
volatile sig_atomic_t pending = 0;  // not yet taken by the event pump
volatile sig_atomic_t error_fd = 2; // where the last word goes

void say(const char* text, size_t length) {
    ssize_t ignored = ::write(error_fd, text, length);
    (void)ignored;
}

[[noreturn]] void end_now(int sig) {
    static const char message[] = "corvanta: ended by a signal before the flight could end\n";
    say(message, sizeof message - 1);
    gpu_probe_abandon();
    // Ended by the signal itself, as the shell and the desktop expect.
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    _exit(128 + sig);
}

void on_grace_over(int) {
    end_now(received ? received : SIGTERM);
}

void on_signal(int sig) {
    if (received)
        end_now(sig); // asked twice: at once
    received = sig;
    pending = 1;
    itimerval t{};
    t.it_value.tv_usec = GRACE_US;
    setitimer(ITIMER_REAL, &t, nullptr);
}

void catch_signal(int sig, void (*handler)(int), bool keep_ignored) {
    struct sigaction old {};
    // As a shell's background job or nohup left it: an ignored signal stays ignored.
    if (keep_ignored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

} // namespace

void window_signals_install() {
    received = 0;
    pending = 0;
    catch_signal(SIGALRM, on_grace_over, false);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        catch_signal(sig, on_signal, true);
}

bool window_signal_take() {
    if (!pending)
        return false;
    pending = 0;
    return true;
}

void window_signals_set_error_fd(int fd) {
    error_fd = fd;
}
