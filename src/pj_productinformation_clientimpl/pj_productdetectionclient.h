// Tells an object when another phone is connected, so that it forgets what it knows of the previous one.
#pragma once

#include "com/eventsink.h"
#include "idl/host/product.h"
#include "pj_common/feature.h"

class CProductDetectionClientImpl
{
protected:
    struct CProductEvent
    {
        bool IsAnotherProduct() const { return flag2 || flag3; }

        bool flag1, flag2, flag3;
        IProduct* product; // may be null
        LONG detail;
    };

    // Until the host takes the sink, the owner keeps nothing that it reads of the phone past the call.
    explicit CProductDetectionClientImpl(CFeature& owner) : m_owner(owner), m_phone(owner.Phone()), m_sink(owner, *this)
    {
        m_phone.NeedProductEvents();
    }
    ~CProductDetectionClientImpl();

    // Fetches the host's detection once, and asks for its events until the host has taken the sink.
    const CComPtr<IProductDetection>& GetProductDetection();

    // Whether the host has taken the sink, and so tells of every product change from now on.
    bool FollowsProducts() const { return m_advice.IsAdvised(); }

    // Runs on the host's thread. For another phone, what the object kept of the previous one is already forgotten.
    virtual void OnProductChanged(const CProductEvent&) {}

private:
    class CProductDetectionEvents : public EventImplementation<IProductDetectionEvents2>
    {
    public:
        CProductDetectionEvents(CComObjectRoot& owner, CProductDetectionClientImpl& client)
            : EventImplementation(owner), m_client(client)
        {
        }

        STDMETHODIMP OnEvent1(VARIANT_BOOL, VARIANT_BOOL, VARIANT_BOOL, IProduct*, LONG) override { return S_OK; }
        STDMETHODIMP OnEvent2(VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3, IProduct* product,
                              LONG detail) override;

    private:
        CProductDetectionClientImpl& m_client;
    };

    CWirableObject& m_owner;
    CPhone& m_phone;
    CSinkOf<CProductDetectionEvents> m_sink;
    CComPtr<IProductDetection> m_detection;
    LONG m_cookie = 0;
    CAdvice m_advice;
};
