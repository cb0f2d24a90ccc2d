// An object's second stream, on which one kind of message arrives unasked.
#pragma once

#include "com/delivery.h"
#include "com/object.h"
#include "pj_common/communicationstream/rvtcommunicationstream.h"
#include "pj_common/errors/checks.h"
#include "pj_common/errors/errorhandler.h"

#include <vector>

// A stream connection of the host, and the number of the host's connection that it came from: a later connection has a
// higher one.
struct CStreamConnection
{
    CComPtr<IUnknown> connection;
    unsigned number;
};

// The receiver is called on the stream library's thread. Its object stays alive during that call, and is not called
// once its last release has begun; so a client may release it at any time, also from inside an event.
//
// The library's unregistration waits for a callback that is under way, and a client's event handler may wait for the
// very thread that closes the stream: a window's thread, or the host's thread inside its own event. So closing never
// waits for a delivery to the receiver. A stream that is delivering when it is closed delivers nothing more, and the
// last of its deliveries unregisters it on the library's thread, where the library allows it.
class CNotificationStream final
{
public:
    template <class Owner>
    CNotificationStream(Owner& owner, const wchar_t* client, BYTE resource, BYTE messageId)
        : m_owner(owner), m_log(owner.Logger()), m_receiver(owner), m_client(client), m_resource(resource),
          m_messageId(messageId)
    {
    }
    CNotificationStream(const CNotificationStream&) = delete;
    ~CNotificationStream();

    // Opens a new stream and then closes the one that was open, which delivers until the new one takes over: what the
    // phone sends while a wiring renews the stream is not lost. Throws with the library's code when the new one cannot
    // be built or set up, and then the one that was open stays open. A stream connection that the host has replaced
    // since, while this one was being asked for or registered on, opens nothing: the stream opened on the newer one
    // stays.
    void Open(const CStreamConnection& connection);
    void Close();
    // Whether a stream is open now: one that could not be built, or that was closed, is not.
    bool IsOpen();

    // Throws unless the library's two numbers are those of a frame from the phone.
    static void EnsurePhoneFrame(DWORD a, DWORD b);

private:
    using CStream = Rvt::Communication::CStream;

    // One registration with the library, and the deliveries that are under way on it.
    class CLink final : public Rvt::Communication::CStreamCallback
    {
    public:
        explicit CLink(CNotificationStream& stream) : component(stream.m_component), m_stream(stream) {}

        // A link that ends on the library's thread may outlive the stream, and that thread still runs in the DLL.
        const std::shared_ptr<const CModuleReference> component;

        std::unique_ptr<CStream> registration;
        unsigned deliveries = 0; // these two under the stream's lock
        bool closed = false;

    private:
        void OnDataReceived(std::span<const BYTE> frame, DWORD a, DWORD b) override;

        CNotificationStream& m_stream;
    };

    // Notes the number of a connection that Open was given; false when a newer one has come.
    bool IsNewest(unsigned number);
    void Deliver(CLink& link, std::span<const BYTE> frame, DWORD a, DWORD b);
    // Closes the link. Gives it back when no delivery is under way on it, for the caller to end outside the lock.
    std::unique_ptr<CLink> CloseLink(std::unique_ptr<CLink> link);
    // Gives the link back when this was the last delivery on a closed one.
    std::unique_ptr<CLink> EndDelivery(CLink& link);
    static void End(std::unique_ptr<CLink> link);

    // A host that has released the object may free the DLL, as CoUninitialize does, while a delivery still runs in it.
    const std::shared_ptr<const CModuleReference> m_component = std::make_shared<const CModuleReference>();

    CComObjectRoot& m_owner;
    IDLogInterface* const m_log;
    Rvt::Communication::CStreamCallback& m_receiver;
    const wchar_t* const m_client;
    const BYTE m_resource;
    const BYTE m_messageId;

    CComCriticalSection m_lock; // wiring and a new connection may come on different threads
    std::unique_ptr<CLink> m_open;
    std::vector<std::unique_ptr<CLink>> m_closing; // closed, with a delivery under way
    unsigned m_newest = 0;                         // the newest connection that Open was given
};
