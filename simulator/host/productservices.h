// What the host knows of the phone: its configuration, the product and its detection, and its indications.
#pragma once

#include "com/automation.h"
#include "idl/host/product.h"
#include "simulator/host/host.h"
#include "simulator/host/service.h"

#include <optional>

namespace sim
{

using Configuration = std::map<std::wstring, std::wstring, std::less<>>;

// Answers the keys below one root.
class ConfigurationReader final : public Service<IConfigurationReader>
{
public:
    ConfigurationReader(Ledger& ledger, const Configuration& values, std::wstring_view root)
        : Service(ledger), m_values(values), m_root(root)
    {
    }

    STDMETHODIMP GetString(BSTR key, BSTR* value) override
    {
        return Read("GetString", key, [&](const std::wstring& text) { *value = CComBSTR(text).Detach(); });
    }
    STDMETHODIMP GetLong(BSTR key, LONG* value) override
    {
        return Read("GetLong", key, [&](const std::wstring& text) { *value = _wtol(text.c_str()); });
    }
    STDMETHODIMP GetBool(BSTR key, VARIANT_BOOL* value) override
    {
        return Read("GetBool", key, [&](const std::wstring& text) {
            *value = text == L"true" ? VARIANT_TRUE : static_cast<VARIANT_BOOL>(_wtol(text.c_str()));
        });
    }
    STDMETHODIMP Reserved9() override { return E_NOTIMPL; }

private:
    HRESULT Read(const char* name, BSTR key, const auto& handOut)
    {
        return Call(name, [&] {
            const std::scoped_lock lock(m_ledger.lock);
            const auto found = m_values.find(ViewOf(key));
            if (found == m_values.end() || !found->first.starts_with(m_root))
                return kNoSuchKey;
            handOut(found->second);
            return S_OK;
        });
    }

    const Configuration& m_values;
    const std::wstring_view m_root;
};

class Product final : public Service<IProduct>
{
public:
    Product(Ledger& ledger, const Configuration& values)
        : Service(ledger), m_reader(ledger, values, L"/ProductConfiguration/")
    {
    }

    STDMETHODIMP GetTypeDesignator(BSTR* designator) override
    {
        return Call("GetTypeDesignator", [&] {
            const std::scoped_lock lock(m_ledger.lock);
            *designator = CComBSTR(typeDesignator).Detach();
            return S_OK;
        });
    }
    STDMETHODIMP GetConfigurationReader(IConfigurationReader** out) override
    {
        return HandOut("GetConfigurationReader", out, &m_reader);
    }
    STDMETHODIMP GetCmxTestFlag(VARIANT_BOOL* flag) override { return GetFlag("GetCmxTestFlag", flag, cmxTestFlag); }
    STDMETHODIMP GetSosTestFlag(VARIANT_BOOL* flag) override { return GetFlag("GetSosTestFlag", flag, sosTestFlag); }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved9() override { return E_NOTIMPL; }

    std::string typeDesignator = "SIM-1";
    std::atomic<VARIANT_BOOL> cmxTestFlag = VARIANT_FALSE;
    std::atomic<VARIANT_BOOL> sosTestFlag = VARIANT_TRUE;

private:
    HRESULT GetFlag(const char* name, VARIANT_BOOL* out, VARIANT_BOOL value)
    {
        return Call(name, [&] {
            *out = value;
            return S_OK;
        });
    }

    ConfigurationReader m_reader;
};

class ProductDetection final : public Service<IProductDetection, IProductDetectionEventSource>
{
public:
    ProductDetection(Ledger& ledger, const Configuration& values)
        : Service(ledger), product(ledger, values), sinks(ledger)
    {
    }

    STDMETHODIMP GetCurrentProduct(IProduct** out) override { return HandOut("GetCurrentProduct", out, &product); }
    STDMETHODIMP Advise(IProductDetectionEvents2* sink, LONG mask, LONG* cookie) override
    {
        return Call("AdviseProduct", [&] {
            if (mask != kProductChanges)
                return E_INVALIDARG;
            sink->AddRef();
            *cookie = sinks.Add(sink);
            return S_OK;
        });
    }
    STDMETHODIMP Unadvise(LONG cookie) override
    {
        return Call("UnadviseProduct", [&] { return sinks.Remove(cookie); });
    }

    Product product;
    SinkList<IProductDetectionEvents2> sinks;

private:
    static constexpr LONG kProductChanges = 0x1000;
};

class Indication final : public EventSource<IIndication>
{
public:
    explicit Indication(Ledger& ledger) : EventSource(ledger, DIID__IIndicationEvents, "Indication") {}

    STDMETHODIMP Subscribe(LONG resource) override { return Change("Subscribe", resource); }
    STDMETHODIMP Unsubscribe() override { return Change("Unsubscribe", std::nullopt); }

    std::optional<LONG> subscription;

private:
    HRESULT Change(const char* name, std::optional<LONG> resource)
    {
        return Call(name, [&] {
            const std::scoped_lock lock(m_ledger.lock);
            subscription = resource;
            return S_OK;
        });
    }
};

class ProductInformation final : public Service<IProductInformation>
{
public:
    ProductInformation(Ledger& ledger, const Configuration& values)
        : Service(ledger), detection(ledger, values), indication(ledger)
    {
    }

    STDMETHODIMP GetIndication(IIndication** out) override { return HandOut("GetIndication", out, &indication); }
    STDMETHODIMP GetProductDetection(IProductDetection** out) override
    {
        return HandOut("GetProductDetection", out, &detection);
    }
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved11() override { return E_NOTIMPL; }

    ProductDetection detection;
    Indication indication;
};

} // namespace sim
