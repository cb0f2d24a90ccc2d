// One registration with the host's stream library: sending, waiting, and matching a reply to its request.
#pragma once

#include "com/pointers.h"
#include "pj_common/communicationstream/message.h"
#include "pj_common/communicationstream/streamlibrary.h"

#include <array>
#include <memory>

namespace Rvt::Communication
{

class CStreamCallback
{
public:
    virtual ~CStreamCallback() = default;

    // Runs on the stream library's thread. A and B are the library's numbers for the frame.
    virtual void OnDataReceived(std::span<const BYTE> frame, DWORD a, DWORD b) = 0;
};

// Construction throws. The operations throw nothing and return kStreamOk or a failure; a failure of the library, a
// time-out included, comes back as it is, without a report.
class CStream
{
public:
    static constexpr DWORD kBufferSize = 1024;
    static constexpr DWORD kDefaultTimeout = 5000;

    enum Timeout : int
    {
        kReceiveTimeout = 0,
        kSendTimeout = 1,
    };

    // What SendAndWait compares between request and reply.
    enum Filter : DWORD
    {
        kMatchAny = 0,
        kMatchResource = 1,
        kMatchUtid = 2,
        kMatchMessageId = 4,
    };

    CStream(const CComPtr<IUnknown>& connection, const std::wstring& client, DWORD bufferSize, IDLogInterface* log);

    HRESULT EnableObjectIdFilter(bool on);
    HRESULT DefineFilter(std::span<const DWORD> words);
    HRESULT SetReceiveCallback(CStreamCallback* receiver);

    // Adding kMatchAny clears the filter.
    HRESULT AddFilter(DWORD flags) { return SetFilter(flags == kMatchAny ? flags : m_filter | flags); }
    HRESULT SetFilter(DWORD flags);
    HRESULT GetFilter(DWORD* flags) const;

    HRESULT SetTimeout(int which, DWORD milliseconds);
    HRESULT GetTimeout(int which, DWORD* milliseconds) const;

    HRESULT Send(CMessageInterface& message, DWORD* cookie = nullptr);
    HRESULT Wait(CMessageInterface& message);
    HRESULT ClearBuffer();
    // `sent`, where given, tells whether the request went out, so that a failure before the phone heard it can be
    // told from one after.
    HRESULT SendAndWait(CMessageInterface& request, CMessageInterface& response, bool* sent = nullptr);
    // Waits for the reply to `request`, a Xel message as it was sent, also when others were sent after it: a message
    // that the filter does not tie to it, such as a late reply to an earlier request, is passed over, until the
    // receive time-out has passed since the wait began.
    HRESULT WaitForReply(std::span<const BYTE> request, CMessageInterface& response);
    // Waits in the same way for a message from a resource, such as the result of a run that was started earlier.
    HRESULT WaitFrom(BYTE resource, CMessageInterface& message);

    // For a stream that ends on the library's own thread, which still has to return into the library.
    void KeepLibraryLoaded() { m_library->KeepLoaded(); }

private:
    // Unregisters, also when the stream's constructor fails after registering.
    struct CRegistration
    {
        CRegistration() = default;
        CRegistration(const CRegistration&) = delete;
        ~CRegistration();

        const CStreamLibrary* library = nullptr;
        DWORD handle = 0;
    };

    // What ties a reply to its request; 0 where the message's type has no such field.
    struct CMarks
    {
        BYTE resource = 0;
        BYTE utid = 0;
        BYTE messageId = 0;
    };

    template <class Library>
    void Register(IUnknown* connection, const std::wstring& client);
    HRESULT Transfer(const char* name, const auto& body);
    void LogFrame(std::span<const BYTE> frame, const char* text, CLogRecord::Direction direction) const;
    bool MatchesFilter(const CMarks& sent) const;
    HRESULT WaitPassingOver(CMessageInterface& message, const auto& isOther);
    static void WINAPI OnReceived(const BYTE* frame, DWORD size, DWORD a, DWORD b, void* receiver);

    IDLogInterface* const m_log;
    std::unique_ptr<CStreamLibrary> m_library;
    CHeap m_heap;
    CRegistration m_registration;
    bool m_objectIdFilter = false;
    BYTE m_objectId = 0;
    std::array<DWORD, 2> m_timeouts{kDefaultTimeout, kDefaultTimeout};
    DWORD m_filter = kMatchResource | kMatchUtid;
    CMarks m_sent;
    CMarks m_received;
};

// Sets the receive time-out, and puts the old one back on every way out of the scope.
class CReceiveTimeoutScope
{
public:
    CReceiveTimeoutScope(CStream& stream, DWORD milliseconds);
    CReceiveTimeoutScope(const CReceiveTimeoutScope&) = delete;
    ~CReceiveTimeoutScope() { m_stream.SetTimeout(CStream::kReceiveTimeout, m_saved); }

private:
    CStream& m_stream;
    DWORD m_saved = CStream::kDefaultTimeout;
};

// Takes any message for the reply, and puts the reply filter back on every way out of the scope.
class CAnyReplyScope
{
public:
    explicit CAnyReplyScope(CStream& stream);
    CAnyReplyScope(const CAnyReplyScope&) = delete;
    ~CAnyReplyScope() { m_stream.SetFilter(m_saved); }

private:
    CStream& m_stream;
    DWORD m_saved = 0;
};

} // namespace Rvt::Communication
