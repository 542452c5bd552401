// Linked into a test build of the program: C++ allocations that fail on
// request, so that a test can run out of memory at every allocation a
// command or a repaint makes. SIGUSR1 sent with a value (sigqueue) arms it:
//   n > 0: the n-th allocation from then on fails, once;
//   n < 0: every allocation from the |n|-th on fails;
//   0: nothing fails.
// Each failure appends a byte to failing-new.log in the working directory,
// so the test knows whether its failure came; each arming appends one to
// failing-new.armed, so the test knows it took effect before it goes on.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr const char* kLog = "failing-new.log";
constexpr const char* kArmed = "failing-new.armed";
std::atomic<long> g_countdown{0};  // allocations until the failure; 0: none armed
std::atomic<bool> g_persistent{false};
int g_log = -1, g_armed = -1;

void OnArm(int, siginfo_t* info, void*) {
    const long n = info->si_value.sival_int;
    g_persistent = n < 0;
    g_countdown = n < 0 ? -n : n;
    if (g_armed >= 0 && write(g_armed, "a", 1) < 0) {
        // The test then waits in vain for the arming and says so.
    }
}

bool Fails() {
    long left = g_countdown.load();
    while (left > 0 && !g_countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left != 1) return false;
    if (g_persistent) g_countdown = 1;
    if (g_log >= 0 && write(g_log, "x", 1) < 0) {
        // The test then misses one failure and says so.
    }
    return true;
}

void* Allocate(std::size_t size, std::size_t alignment) {
    if (Fails()) throw std::bad_alloc();
    if (size == 0) size = 1;
    void* memory = alignment > alignof(std::max_align_t)
                       ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                       : std::malloc(size);
    if (!memory) throw std::bad_alloc();
    return memory;
}

void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
    try {
        return Allocate(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

struct Arming {
    Arming() {
        g_log = open(kLog, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        g_armed = open(kArmed, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        struct sigaction action {};
        action.sa_sigaction = OnArm;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigaction(SIGUSR1, &action, nullptr);
    }
} g_arming;

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, 0); }
void* operator new[](std::size_t size) { return Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, std::size_t(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size, 0); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, std::size_t(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size, std::size_t(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
