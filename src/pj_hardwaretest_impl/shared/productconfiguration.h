// What the host's configuration says of the connected phone: its settings and its generation.
#pragma once

#include "com/automation.h"
#include "idl/host/product.h"
#include "pj_common/isetsubsystemaccessimpl.h"

#include <optional>

// The value of a ServerType key that selects the application-processor test server.
constexpr wchar_t kApeTestServerType[] = L"ApeTest";

// The whole value, with its case.
bool ValueEquals(const CComBSTR& value, const wchar_t* name);

// The settings of the product that is detected now. A read that fails gives the host's code, unreported, and leaves
// the caller's value as it was.
class CProductConfiguration
{
public:
    // Walks to the product's reader through IVivovorUzeConfiguration or IVivovorUzeConfigurationEx; throws the code
    // of a step that fails.
    template <class Configuration>
    static CProductConfiguration Through(ISubsystemAccess* access)
    {
        const auto services = GetSubsystem<IVivovorUzeServices>(access);
        const auto configuration = ThrowIfNoInterface(services.Query<Configuration>());
        return {services, ReaderOf(Fetch(configuration, &Configuration::GetProductDetection))};
    }

    // As Through, but empty where the host has no configuration for the product: its services, or the configuration
    // interface, are not offered, or one of the getters on the way succeeds without an object. A host call that fails
    // throws its code, E_NOINTERFACE included, as it tells nothing of the product: taking it for a product without
    // settings would send the request to another server than the one configured.
    template <class Configuration>
    static std::optional<CProductConfiguration> Find(ISubsystemAccess* access)
    {
        const auto services = FindServices(access);
        const auto configuration = services.Query<Configuration>();
        if (!configuration)
            return std::nullopt;
        CComPtr<IProductDetection> detection;
        ThrowIfFailed(configuration->GetProductDetection(detection.Out()));
        return Found(services, detection);
    }

    HRESULT ReadString(const wchar_t* key, CComBSTR& value) const;
    HRESULT ReadEquals(const wchar_t* key, const wchar_t* name, bool& equals) const;
    // A reader that succeeds without writing leaves the value too.
    HRESULT ReadLong(const wchar_t* key, LONG& value) const;
    // Only VARIANT_TRUE is true.
    HRESULT ReadBool(const wchar_t* key, bool& value) const;

private:
    CProductConfiguration(CComPtr<IVivovorUzeServices> services, CComPtr<IConfigurationReader> reader)
        : m_services(std::move(services)), m_reader(std::move(reader))
    {
    }

    static CComPtr<IVivovorUzeServices> FindServices(ISubsystemAccess* access);
    static CComPtr<IConfigurationReader> ReaderOf(const CComPtr<IProductDetection>& detection);
    static std::optional<CProductConfiguration> Found(CComPtr<IVivovorUzeServices> services,
                                                      const CComPtr<IProductDetection>& detection);

    CComPtr<IVivovorUzeServices> m_services; // they stay alive while their configuration is read
    CComPtr<IConfigurationReader> m_reader;
};

enum class Generation
{
    Other,
    Qd1,
    Qd3,
};

// Throws when the host lacks its services or fails to give the reader or the product: a phone of the first or third
// generation would otherwise be taken for another one. Anything that is missing means Generation::Other.
Generation ReadGeneration(ISubsystemAccess* access);
