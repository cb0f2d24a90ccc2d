// cmn_qln.dll and k_dv.dll: registrations with their filters, a receive queue, and callbacks on a thread of their own.
#include "com/handles.h"
#include "com/module.h"
#include "com/pointers.h"
#include "simulator/streams/line.h"
#include "simulator/thread.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace sim
{
namespace
{

using Callback = void(WINAPI*)(const BYTE* frame, DWORD size, DWORD a, DWORD b, void* user);

constexpr DWORD kClientKind = 9;
constexpr DWORD kSendMode = 1;
constexpr DWORD kByteAt = 0x10000001;
constexpr DWORD kEquals = 0x10000002;
constexpr DWORD kAnd = 0x10000200;
constexpr std::size_t kReceiverObjectOffset = 6;

const char* OwnFileName()
{
    static char path[MAX_PATH];
    static const DWORD length = GetModuleFileNameA(CComModule::Handle(), path, sizeof path);
    return path + std::string_view(path, length).rfind('\\') + 1;
}

struct Frame
{
    std::vector<BYTE> bytes;
    DWORD a, b;
};

class Registration final : public LineListener, public std::enable_shared_from_this<Registration>
{
public:
    Registration(IUnknown* connection, Line& line, const wchar_t* client)
        : line(line), m_connection(connection), m_client(client)
    {
    }

    const wchar_t* Client() const override { return m_client.c_str(); }
    const char* Library() const override { return OwnFileName(); }

    void OnFrame(const BYTE* frame, DWORD size, DWORD a, DWORD b) override
    {
        const std::scoped_lock lock(m_lock);
        if (!Passes({frame, size}))
            return;
        (m_thread ? m_forCallback : m_forReceive).push_back({{frame, frame + size}, a, b});
        if (m_thread)
        {
            line.BeginDelivery();
            SetEvent(m_wake.get());
        }
    }

    HRESULT Receive(BYTE* buffer, DWORD room, DWORD& size, DWORD& a, DWORD& b)
    {
        const std::scoped_lock lock(m_lock);
        if (m_forReceive.empty())
            return kTimeout; // at once: the phone has said all that it will
        const Frame frame = std::move(m_forReceive.front());
        m_forReceive.pop_front();
        if (frame.bytes.size() > room)
            return kLibraryRefused;
        std::ranges::copy(frame.bytes, buffer);
        size = static_cast<DWORD>(frame.bytes.size());
        a = frame.a;
        b = frame.b;
        return kLibraryOk;
    }

    HRESULT Clear()
    {
        const std::scoped_lock lock(m_lock);
        m_forReceive.clear();
        return kLibraryOk;
    }

    HRESULT EnableObjectFilter(bool on)
    {
        const std::scoped_lock lock(m_lock);
        m_objectFilter = on;
        return kLibraryOk;
    }

    // Tests of the form "byte at N equals V", joined by kAnd.
    HRESULT DefineFilter(std::span<const DWORD> words)
    {
        std::map<DWORD, DWORD> tests;
        for (;; words = words.subspan(5))
        {
            if (words.size() < 4 || words[0] != kByteAt || words[2] != kEquals ||
                (words.size() > 4 && words[4] != kAnd))
                return kLibraryRefused;
            tests[words[1]] = words[3];
            if (words.size() == 4)
                break;
        }
        const std::scoped_lock lock(m_lock);
        m_tests = std::move(tests);
        return kLibraryOk;
    }

    HRESULT StartCallbacks(Callback callback, void* user)
    {
        const std::scoped_lock lock(m_lock);
        if (m_thread || !callback)
            return kLibraryRefused;
        m_callback = callback;
        m_user = user;
        m_wake.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        m_thread.emplace([self = shared_from_this()] { self->RunCallbacks(); });
        return kLibraryOk;
    }

    // No callback starts after this, and one that is under way has ended, unless it is the caller.
    void Close()
    {
        line.Detach(*this);
        if (m_thread)
        {
            m_closed = true;
            SetEvent(m_wake.get());
            m_thread->Join();
        }
        m_connection.Release();
    }

    Line& line;
    std::atomic<BYTE> objectId = UINT8_MAX; // matches no frame until the line has given one

private:
    bool Passes(std::span<const BYTE> frame) const
    {
        if (m_objectFilter && frame.size() > kReceiverObjectOffset && frame[kReceiverObjectOffset] != objectId)
            return false;
        return std::ranges::all_of(
            m_tests, [&](const auto& test) { return test.first < frame.size() && frame[test.first] == test.second; });
    }

    void RunCallbacks()
    {
        for (bool last = false; !last;)
        {
            WaitForSingleObject(m_wake.get(), INFINITE);
            last = m_closed;
            DeliverQueuedFrames();
        }
    }

    void DeliverQueuedFrames()
    {
        std::deque<Frame> frames;
        {
            const std::scoped_lock lock(m_lock);
            frames.swap(m_forCallback);
        }
        for (const Frame& frame : frames)
        {
            if (!m_closed)
                m_callback(frame.bytes.data(), static_cast<DWORD>(frame.bytes.size()), frame.a, frame.b, m_user);
            line.EndDelivery();
        }
    }

    CComPtr<IUnknown> m_connection;
    const std::wstring m_client;

    CComCriticalSection m_lock;
    bool m_objectFilter = true; // a new client hears no one else's frames
    std::map<DWORD, DWORD> m_tests;
    std::deque<Frame> m_forReceive, m_forCallback;

    Callback m_callback = nullptr;
    void* m_user = nullptr;
    CKernelHandle m_wake;
    std::optional<Thread> m_thread;
    std::atomic<bool> m_closed = false;
};

CComCriticalSection tableLock;
std::map<DWORD, std::shared_ptr<Registration>> table;
DWORD lastHandle = 0;

std::shared_ptr<Registration> Find(DWORD handle)
{
    const std::scoped_lock lock(tableLock);
    const auto found = table.find(handle);
    return found == table.end() ? nullptr : found->second;
}

// An entry that is given S_FALSE succeeds without doing its work, as a library that says yes and does nothing.
HRESULT Entry(const char* name, DWORD handle, const auto& body)
{
    const auto registration = Find(handle);
    if (!registration)
        return kLibraryRefused;
    const HRESULT hr = registration->line.EnterLibrary(name);
    if (hr == S_FALSE)
        return kLibraryOk;
    return FAILED(hr) ? hr : body(*registration);
}

} // namespace

STDAPI QLNRegister(IUnknown* connection, DWORD* handle, const wchar_t* client, DWORD kind)
{
    CComPtr<ILineSource> source;
    if (!connection || kind != kClientKind ||
        FAILED(connection->QueryInterface(IID_ILineSource, reinterpret_cast<void**>(source.Out()))))
        return kLibraryRefused;
    Line* line = source->GetLine(OwnFileName());
    if (const HRESULT hr = line ? line->EnterLibrary("QLNRegister") : kLibraryRefused; FAILED(hr))
        return hr;

    const auto registration = std::make_shared<Registration>(connection, *line, client);
    registration->objectId = line->Attach(*registration);
    const std::scoped_lock lock(tableLock);
    table[*handle = ++lastHandle] = registration;
    return kLibraryOk;
}

STDAPI QLNUnregister(DWORD handle)
{
    const auto registration = Find(handle);
    if (!registration)
        return kLibraryRefused;
    const HRESULT hr = registration->line.EnterLibrary("QLNUnregister");
    registration->Close();
    const std::scoped_lock lock(tableLock);
    table.erase(handle);
    return FAILED(hr) ? hr : kLibraryOk;
}

STDAPI QLNGetObjectID(DWORD handle, BYTE* objectId)
{
    return Entry("QLNGetObjectID", handle, [&](Registration& client) {
        *objectId = client.objectId;
        return kLibraryOk;
    });
}

STDAPI QLNReleaseObjectID(DWORD handle)
{
    return Entry("QLNReleaseObjectID", handle, [](Registration&) { return kLibraryOk; });
}

STDAPI QLNEnableObjectIDFilter(DWORD handle, BYTE on)
{
    return Entry("QLNEnableObjectIDFilter", handle,
                 [&](Registration& client) { return client.EnableObjectFilter(on); });
}

STDAPI QLNDefineFilter(DWORD handle, const DWORD* words, DWORD count)
{
    return Entry("QLNDefineFilter", handle, [&](Registration& client) { return client.DefineFilter({words, count}); });
}

STDAPI QLNSetOnReceivedCallBack(DWORD handle, Callback callback, void* user)
{
    return Entry("QLNSetOnReceivedCallBack", handle,
                 [&](Registration& client) { return client.StartCallbacks(callback, user); });
}

STDAPI QLNClearBuffer(DWORD handle)
{
    return Entry("QLNClearBuffer", handle, [](Registration& client) { return client.Clear(); });
}

// Never 0, so that a frame which was not stamped shows.
STDAPI QLNGetUTID(BYTE* utid)
{
    static std::atomic<unsigned> count = 0;
    *utid = static_cast<BYTE>(count++ % UINT8_MAX + 1);
    return kLibraryOk;
}

STDAPI QLNSend(DWORD handle, const BYTE* frame, DWORD size, DWORD type, DWORD mode, DWORD timeout, DWORD zero1,
               DWORD zero2, DWORD zero3, DWORD*)
{
    return Entry("QLNSend", handle, [&](Registration& client) {
        if (mode != kSendMode || zero1 || zero2 || zero3)
            return kLibraryRefused;
        client.line.Transmit(client, frame, size, type, timeout);
        return kLibraryOk;
    });
}

STDAPI QLNReceive(DWORD handle, BYTE** buffer, DWORD* room, DWORD* size, DWORD* a, DWORD* b, DWORD timeout, DWORD zero1,
                  DWORD zero2, DWORD zero3)
{
    return Entry("QLNReceive", handle, [&](Registration& client) {
        if (zero1 || zero2 || zero3)
            return kLibraryRefused;
        client.line.NoteWait(timeout);
        return client.Receive(*buffer, *room, *size, *a, *b);
    });
}

// Stands for the entry points that a library must have but that the component never calls.
extern "C" HRESULT NotSimulated()
{
    return E_NOTIMPL;
}

} // namespace sim
