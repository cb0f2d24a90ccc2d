// What the compiler's runtime needs of a thread library, for the DLL alone: the guards of the static variables that a
// function makes on its first call, once-only set-ups and plain locks.
//
// The runtime's thread library takes a slot of the process's thread-local storage on its first once-only set-up, and
// memory for each of its locks, and no unload gives either back: a host that frees the DLL whenever it may and loads
// it again would lose them each time. These take nothing that would have to be given back. Code that needs more of
// that library would bring it into the DLL, and the link then fails on these functions, which it defines too.
#include <pthread.h>
#include <windows.h>

#include <atomic>

namespace
{

// The first byte says that the set-up is done; the compiler tests it itself before it calls here. The second says
// that a thread is running the set-up.
struct COnce
{
    unsigned char done;
    unsigned char running;
};

constinit SRWLOCK onceLock = SRWLOCK_INIT;
constinit CONDITION_VARIABLE onceEnded = CONDITION_VARIABLE_INIT;

// Whether the caller is to run the set-up. Another thread waits while one runs it.
bool Begin(void* word)
{
    auto* const once = static_cast<COnce*>(word);
    if (std::atomic_ref(once->done).load(std::memory_order_acquire))
        return false;
    AcquireSRWLockExclusive(&onceLock);
    while (once->running)
        SleepConditionVariableSRW(&onceEnded, &onceLock, INFINITE, 0);
    const bool runs = !once->done;
    if (runs)
        once->running = 1;
    ReleaseSRWLockExclusive(&onceLock);
    return runs;
}

void End(void* word, bool done)
{
    auto* const once = static_cast<COnce*>(word);
    AcquireSRWLockExclusive(&onceLock);
    once->running = 0;
    if (done)
        std::atomic_ref(once->done).store(1, std::memory_order_release);
    ReleaseSRWLockExclusive(&onceLock);
    WakeAllConditionVariable(&onceEnded);
}

// A lock of the runtime is a word, which its static initialiser marks until the lock is first used. Here the word is a
// slim reader/writer lock, which needs no set-up and nothing given back.
static_assert(sizeof(pthread_mutex_t) == sizeof(SRWLOCK));

SRWLOCK* AsLock(pthread_mutex_t* word)
{
    pthread_mutex_t unused = PTHREAD_MUTEX_INITIALIZER;
    std::atomic_ref(*word).compare_exchange_strong(unused, 0); // an unlocked SRWLOCK is 0
    return reinterpret_cast<SRWLOCK*>(word);
}

} // namespace

// The compiler's guard word of a static variable: 1 when the caller is to make the variable, 0 when it is made.
extern "C" int __cxa_guard_acquire(long long* word)
{
    return Begin(word);
}

extern "C" void __cxa_guard_release(long long* word)
{
    End(word, true);
}

// The variable's constructor threw: the next call tries again.
extern "C" void __cxa_guard_abort(long long* word)
{
    End(word, false);
}

extern "C" int pthread_once(pthread_once_t* word, void (*setUp)())
{
    if (Begin(word))
    {
        // A set-up that throws counts as not run, so that the next caller runs it rather than waiting for ever.
        struct CUnwind
        {
            pthread_once_t* word;
            bool done = false;
            ~CUnwind() { End(word, done); }
        } unwind{word};
        setUp();
        unwind.done = true;
    }
    return 0;
}

// The runtime asks for plain locks only, without attributes.
extern "C" int pthread_mutex_init(pthread_mutex_t* word, const pthread_mutexattr_t*)
{
    *word = 0;
    return 0;
}

extern "C" int pthread_mutex_destroy(pthread_mutex_t*)
{
    return 0;
}

extern "C" int pthread_mutex_lock(pthread_mutex_t* word)
{
    AcquireSRWLockExclusive(AsLock(word));
    return 0;
}

extern "C" int pthread_mutex_unlock(pthread_mutex_t* word)
{
    ReleaseSRWLockExclusive(AsLock(word));
    return 0;
}
