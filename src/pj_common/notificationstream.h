// An object's second stream, on which one kind of message arrives unasked.
#pragma once

#include "com/object.h"
#include "pj_common/communicationstream/rvtcommunicationstream.h"
#include "pj_common/errors/checks.h"
#include "pj_common/errors/errorhandler.h"

// The receiver is called on the stream library's thread. Its object stays alive during that call, and is not called
// once its last release has begun; so a client may release it at any time, also from inside an event.
class CNotificationStream final : private Rvt::Communication::CStreamCallback
{
public:
    template <class Owner>
    CNotificationStream(Owner& owner, const wchar_t* client, BYTE resource, BYTE messageId)
        : m_owner(owner), m_log(owner.Logger()), m_receiver(owner), m_client(client), m_resource(resource),
          m_messageId(messageId)
    {
    }
    ~CNotificationStream() override;

    // Closes the stream that is open first. Throws when the new one cannot be built.
    void Open(const CComPtr<IUnknown>& connection);
    void Close() { Replace(nullptr); }

    // Throws unless the library's two numbers are those of a frame from the phone.
    static void EnsurePhoneFrame(DWORD a, DWORD b);

private:
    void OnDataReceived(std::span<const BYTE> frame, DWORD a, DWORD b) override;
    void Replace(std::unique_ptr<Rvt::Communication::CStream> stream);
    bool IsOnLibraryThread() const { return m_libraryThread == GetCurrentThreadId(); }
    static CModuleHandle HoldComponent();

    // A host that has released the object may free the DLL, as CoUninitialize does, while a delivery still runs in it.
    CModuleHandle m_component = HoldComponent();

    CComObjectRoot& m_owner;
    IDLogInterface* const m_log;
    CStreamCallback& m_receiver;
    const wchar_t* const m_client;
    const BYTE m_resource;
    const BYTE m_messageId;

    CComCriticalSection m_lock; // wiring and a new connection may come on different threads
    std::unique_ptr<Rvt::Communication::CStream> m_stream;
    std::atomic<DWORD> m_libraryThread = 0;
};
