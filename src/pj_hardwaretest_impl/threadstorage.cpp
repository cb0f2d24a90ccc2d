// The thread-local variables of the DLL (its own and those of the compiler's runtime), kept so that freeing the DLL
// gives back all that loading and using it took.
//
// The compiler reaches such variables through the function below. Its runtime's version takes a slot of the
// process's thread-local storage, and keeps it and the variables of every thread that is still running when the DLL
// is freed: a host that frees the DLL whenever it may and loads it again would lose a slot and some memory each time,
// and with the process's last slot its next call would end the process. Here every thread's variables hang off one
// slot that the DLL owns; a thread's are freed when it ends, and the slot and all of them when the DLL is freed.
#include "pj_hardwaretest_impl/threadstorage.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

// What the compiler emits for each thread-local variable; the layout is its own.
struct CEmulatedVariable
{
    std::uintptr_t size;
    std::uintptr_t align;
    std::uintptr_t index; // its place in each thread's table, counted from 1; 0 until it is first used
    const void* initial;  // the bytes it starts with; none for zeros
};

// The variables of one thread.
struct CThreadTable
{
    CThreadTable* next;
    CThreadTable* previous;
    std::uintptr_t size;
    void** values; // each in a block of its own, with the block's start just before it
};

constinit SRWLOCK tablesLock = SRWLOCK_INIT; // guards the list and the count of variables
constinit CThreadTable* tables = nullptr;
constinit std::uintptr_t variables = 0;
constinit std::atomic<DWORD> slot = TLS_OUT_OF_INDEXES;
constinit bool processEnds = false;

HANDLE Heap()
{
    return GetProcessHeap();
}

void* AllocateOrAbort(std::size_t size)
{
    void* const block = HeapAlloc(Heap(), HEAP_ZERO_MEMORY, size);
    if (!block)
        std::abort(); // the compiler's code has no way to hear of a failure, as with the runtime's own version
    return block;
}

// Takes the slot unless it is taken; false when the process has none left.
bool TakeSlot()
{
    if (slot.load(std::memory_order_acquire) != TLS_OUT_OF_INDEXES)
        return true;
    const DWORD taken = TlsAlloc();
    if (taken == TLS_OUT_OF_INDEXES)
        return false;
    DWORD none = TLS_OUT_OF_INDEXES;
    if (!slot.compare_exchange_strong(none, taken, std::memory_order_acq_rel))
        TlsFree(taken);
    return true;
}

DWORD Slot()
{
    if (!TakeSlot())
        std::abort(); // only before the DLL's entry point, which refuses the load when there is no slot
    return slot.load(std::memory_order_acquire);
}

std::uintptr_t IndexOf(CEmulatedVariable& variable)
{
    std::atomic_ref<std::uintptr_t> index(variable.index);
    if (const std::uintptr_t known = index.load(std::memory_order_acquire))
        return known;
    AcquireSRWLockExclusive(&tablesLock);
    std::uintptr_t known = index.load(std::memory_order_relaxed);
    if (!known)
    {
        known = ++variables;
        index.store(known, std::memory_order_release);
    }
    ReleaseSRWLockExclusive(&tablesLock);
    return known;
}

// The calling thread's table, with room for `size` variables.
CThreadTable& TableWithRoom(CThreadTable* table, std::uintptr_t size)
{
    if (!table)
    {
        table = static_cast<CThreadTable*>(AllocateOrAbort(sizeof(CThreadTable)));
        AcquireSRWLockExclusive(&tablesLock);
        table->next = tables;
        if (tables)
            tables->previous = table;
        tables = table;
        ReleaseSRWLockExclusive(&tablesLock);
        TlsSetValue(Slot(), table);
    }
    if (table->size < size)
    {
        const std::size_t bytes = size * sizeof(void*);
        void* const values = table->values ? HeapReAlloc(Heap(), HEAP_ZERO_MEMORY, table->values, bytes)
                                           : HeapAlloc(Heap(), HEAP_ZERO_MEMORY, bytes);
        if (!values)
            std::abort();
        table->values = static_cast<void**>(values);
        table->size = size;
    }
    return *table;
}

void* NewValue(const CEmulatedVariable& variable)
{
    const std::uintptr_t align = variable.align > sizeof(void*) ? variable.align : sizeof(void*);
    auto* const block = static_cast<char*>(AllocateOrAbort(variable.size + align + sizeof(void*)));
    const auto start = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
    void* const value = reinterpret_cast<void*>((start + align - 1) & ~(align - 1));
    static_cast<void**>(value)[-1] = block;
    if (variable.initial)
        std::memcpy(value, variable.initial, variable.size);
    return value;
}

// Unlinks it and frees it with its variables.
void FreeTable(CThreadTable* table)
{
    AcquireSRWLockExclusive(&tablesLock);
    if (table->previous)
        table->previous->next = table->next;
    else
        tables = table->next;
    if (table->next)
        table->next->previous = table->previous;
    ReleaseSRWLockExclusive(&tablesLock);

    for (std::uintptr_t i = 0; i < table->size; ++i)
    {
        if (table->values[i])
            HeapFree(Heap(), 0, static_cast<void**>(table->values[i])[-1]);
    }
    if (table->values)
        HeapFree(Heap(), 0, table->values);
    HeapFree(Heap(), 0, table);
}

void NTAPI OnThreadOrProcess(void*, DWORD reason, void* reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        processEnds = reserved != nullptr;
    const DWORD index = slot.load(std::memory_order_acquire);
    if (reason != DLL_THREAD_DETACH || index == TLS_OUT_OF_INDEXES)
        return;
    const DWORD error = GetLastError();
    if (auto* const table = static_cast<CThreadTable*>(TlsGetValue(index)))
    {
        TlsSetValue(index, nullptr);
        FreeTable(table);
    }
    SetLastError(error);
}

// The system calls it as each thread ends, and as the DLL is freed before its static objects end.
[[gnu::section(".CRT$XLM"), gnu::used]] const PIMAGE_TLS_CALLBACK threadCallback = OnThreadOrProcess;

} // namespace

extern "C" void* __emutls_get_address(void* emitted)
{
    auto* const variable = static_cast<CEmulatedVariable*>(emitted);
    const std::uintptr_t index = IndexOf(*variable);
    const DWORD error = GetLastError(); // which TlsGetValue clears, and a failure's text may still need
    auto* table = static_cast<CThreadTable*>(TlsGetValue(Slot()));
    if (!table || table->size < index)
        table = &TableWithRoom(table, index);
    void*& value = table->values[index - 1];
    if (!value)
        value = NewValue(*variable);
    SetLastError(error);
    return value;
}

namespace __gnu_cxx
{
// Frees the runtime's reserve for the exceptions that are thrown once memory has run out, which it keeps otherwise.
void __freeres() noexcept;
} // namespace __gnu_cxx

bool StartThreadStorage()
{
    return TakeSlot();
}

namespace
{

// Made before any other static object of the DLL, so it ends after all of them, when nothing can use a variable.
struct CThreadStorageEnd
{
    ~CThreadStorageEnd()
    {
        if (processEnds)
            return; // the other threads were stopped wherever they were, and the system takes back everything
        while (tables)
            FreeTable(tables);
        if (const DWORD index = slot.exchange(TLS_OUT_OF_INDEXES); index != TLS_OUT_OF_INDEXES)
            TlsFree(index);
        __gnu_cxx::__freeres();
    }
};

[[gnu::init_priority(101)]] const CThreadStorageEnd threadStorageEnd;

} // namespace
