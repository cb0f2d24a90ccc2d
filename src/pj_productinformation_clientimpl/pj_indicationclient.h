// Hands an object the messages that the phone sends unasked on a resource to which it has subscribed at the host.
#pragma once

#include "com/eventsink.h"
#include "idl/host/product.h"
#include "pj_common/feature.h"

class CIndicationClientImpl
{
protected:
    explicit CIndicationClientImpl(CWirableObject& owner) : m_owner(owner), m_sink(owner, *this) {}
    ~CIndicationClientImpl() = default;

    // Fetches the host's indication object once, and asks for its events until the host has taken the sink; fails
    // with the host's code while it has not.
    const CComPtr<IIndication>& GetIndication();

    // Runs on the host's thread.
    virtual void OnIndicationMsg(const VARIANT& message, LONG resource) = 0;

private:
    class CIndicationEvents final : public IDispEventSimpleImpl
    {
    public:
        CIndicationEvents(CComObjectRoot& owner, CIndicationClientImpl& client)
            : IDispEventSimpleImpl(owner, DIID__IIndicationEvents), m_client(client)
        {
        }

    private:
        void OnEvent(DISPID event, std::span<VARIANT> arguments) override;

        CIndicationClientImpl& m_client;
    };

    CWirableObject& m_owner;
    CComPtr<IIndication> m_indication;
    CIndicationEvents m_sink;
};
