// Every way to wait for another thread that the C library offers, counted and passed on. The
// trailing argument of each entry is the C library's noexcept clause for the function.
//
// Without a sanitizer the program defines the functions itself, so that calls from shared
// libraries count too, and passes each call on to the next definition. A sanitizer intercepts
// these functions itself; replacing them would hide them from it, so there the linker wraps the
// calls of the program's own code instead (see CMakeLists.txt).

#include "Probe.h"

#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#if QUILL_PROBE_WRAPPED_LOCKS

#define QUILL_COUNTED(name, parameters, arguments, primitive, ...) \
    extern "C" int __real_##name parameters __VA_ARGS__;           \
    extern "C" int __wrap_##name parameters __VA_ARGS__            \
    {                                                              \
        Quill::Realtime::noteLock (primitive);                     \
        return __real_##name arguments;                            \
    }

#else

#include <dlfcn.h>

#include <atomic>

namespace
{
// Looked up on first use: other start-up code may lock before this file's initialisers run.
template <typename Function>
Function next (std::atomic<Function>& slot, const char* name) noexcept
{
    auto f = slot.load (std::memory_order_acquire);
    if (f == nullptr)
    {
        f = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        slot.store (f, std::memory_order_release);
    }
    return f;
}
} // namespace

#define QUILL_COUNTED(name, parameters, arguments, primitive, ...) \
    extern "C" int name parameters __VA_ARGS__                     \
    {                                                              \
        static std::atomic<decltype (&::name)> real { nullptr };   \
        Quill::Realtime::noteLock (primitive);                     \
        return next (real, #name) arguments;                       \
    }

#endif

QUILL_COUNTED (pthread_mutex_lock, (pthread_mutex_t * m), (m), m, noexcept)
QUILL_COUNTED (pthread_mutex_trylock, (pthread_mutex_t * m), (m), m, noexcept)
QUILL_COUNTED (pthread_mutex_timedlock, (pthread_mutex_t * m, const timespec* t), (m, t), m, noexcept)
QUILL_COUNTED (pthread_mutex_clocklock, (pthread_mutex_t * m, clockid_t c, const timespec* t), (m, c, t), m, noexcept)
QUILL_COUNTED (pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l), l, noexcept)
QUILL_COUNTED (pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l), l, noexcept)
QUILL_COUNTED (pthread_rwlock_tryrdlock, (pthread_rwlock_t * l), (l), l, noexcept)
QUILL_COUNTED (pthread_rwlock_trywrlock, (pthread_rwlock_t * l), (l), l, noexcept)
QUILL_COUNTED (pthread_rwlock_timedrdlock, (pthread_rwlock_t * l, const timespec* t), (l, t), l, noexcept)
QUILL_COUNTED (pthread_rwlock_timedwrlock, (pthread_rwlock_t * l, const timespec* t), (l, t), l, noexcept)
QUILL_COUNTED (pthread_rwlock_clockrdlock, (pthread_rwlock_t * l, clockid_t c, const timespec* t), (l, c, t), l, noexcept)
QUILL_COUNTED (pthread_rwlock_clockwrlock, (pthread_rwlock_t * l, clockid_t c, const timespec* t), (l, c, t), l, noexcept)
QUILL_COUNTED (pthread_spin_lock, (pthread_spinlock_t * l), (l), (const void*) l, noexcept)
QUILL_COUNTED (pthread_spin_trylock, (pthread_spinlock_t * l), (l), (const void*) l, noexcept)
QUILL_COUNTED (sem_wait, (sem_t * s), (s), s)
QUILL_COUNTED (sem_trywait, (sem_t * s), (s), s, noexcept)
QUILL_COUNTED (sem_timedwait, (sem_t * s, const timespec* t), (s, t), s)
QUILL_COUNTED (sem_clockwait, (sem_t * s, clockid_t c, const timespec* t), (s, c, t), s)
