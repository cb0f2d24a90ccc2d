// The threads of the simulator and the tests.
//
// Under qemu-i386 7.2 all threads share one descriptor table, so a thread that is still starting when the next one is
// made takes that one's thread-local storage and crashes. These start one at a time, in the whole process.
// For the same reason no thread may outlive its program, and a failing check may crash a test after it is printed.
#pragma once

#include "com/handles.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace sim
{

class Thread
{
public:
    explicit Thread(std::function<void()> body)
    {
        // Each stream library is a DLL with statics of its own, so the lock goes by name.
        const std::string name = "PjSimulatorThreadStart" + std::to_string(GetCurrentProcessId());
        const CKernelHandle turn(CreateMutexA(nullptr, FALSE, name.c_str()));
        const CKernelHandle started(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        Start start{std::move(body), started.get()};

        WaitForSingleObject(turn.get(), INFINITE);
        m_handle.reset(CreateThread(nullptr, 0, Run, &start, 0, &m_id));
        if (m_handle)
            WaitForSingleObject(started.get(), INFINITE);
        ReleaseMutex(turn.get());
        if (!m_handle)
            throw std::runtime_error("A thread could not be started.");
    }

    // A thread that is not joined runs on by itself. One that joins itself does not wait.
    void Join() const
    {
        if (m_id != GetCurrentThreadId())
            WaitForSingleObject(m_handle.get(), INFINITE);
    }

private:
    struct Start
    {
        std::function<void()> body;
        HANDLE started;
    };

    static DWORD WINAPI Run(void* argument)
    {
        const Start start = std::move(*static_cast<Start*>(argument));
        SetEvent(start.started);
        start.body();
        return 0;
    }

    CKernelHandle m_handle;
    DWORD m_id = 0;
};

} // namespace sim
