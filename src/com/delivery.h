// A call that comes in on a thread of the host or of the stream library, through a pointer that holds no reference.
#pragma once

#include <windows.h>

// While one is under way the module stays locked, so that DllCanUnloadNow keeps the DLL until the thread has returned
// through it, also when the object that it came for is destroyed on the way. Each thread keeps its own.
class CDelivery
{
public:
    // `source` names what delivers, for Delivers.
    explicit CDelivery(const void* source = nullptr);
    CDelivery(const CDelivery&) = delete;
    ~CDelivery();

    // Whether the calling thread still has to return through such a call: what it returns into must stay loaded.
    static bool OnThisThread();
    // Whether it is inside a delivery from this source.
    static bool Delivers(const void* source);

private:
    const void* const m_source;
    CDelivery* const m_outer;
};

// A reference to the DLL, for code that may still run in it after the host has let it go, as CoUninitialize does
// without asking. The last one ends on a thread that still has to return through the component only once that thread
// has left: DllCanUnloadNow gives it up then.
class CModuleReference
{
public:
    CModuleReference();
    CModuleReference(const CModuleReference&) = delete;
    ~CModuleReference();

private:
    HMODULE m_module = nullptr;
};
