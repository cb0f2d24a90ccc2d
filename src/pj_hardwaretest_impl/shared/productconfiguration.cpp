#include "pj_hardwaretest_impl/shared/productconfiguration.h"

namespace
{

std::wstring GenerationKey(std::wstring_view typeDesignator)
{
    return L"/VivovorUzeConfiguration/ProductConfiguration[TypeDesignator='" + std::wstring(typeDesignator) +
           L"']/Generation";
}

} // namespace

bool ValueEquals(const CComBSTR& value, const wchar_t* name)
{
    return VarBstrCmp(value.Get(), CComBSTR(name).Get(), LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

CComPtr<IVivovorUzeServices> CProductConfiguration::FindServices(ISubsystemAccess* access)
{
    CComPtr<IUnknown> services;
    ThrowIfFailed(access->GetSubsystem(__uuidof(IVivovorUzeServices), services.Out()));
    return services.Query<IVivovorUzeServices>();
}

CComPtr<IConfigurationReader> CProductConfiguration::ReaderOf(const CComPtr<IProductDetection>& detection)
{
    return Fetch(Fetch(detection, &IProductDetection::GetCurrentProduct), &IProduct::GetConfigurationReader);
}

std::optional<CProductConfiguration> CProductConfiguration::Found(CComPtr<IVivovorUzeServices> services,
                                                                  const CComPtr<IProductDetection>& detection)
{
    if (!detection)
        return std::nullopt;
    CComPtr<IProduct> product;
    ThrowIfFailed(detection->GetCurrentProduct(product.Out()));
    if (!product)
        return std::nullopt;
    CComPtr<IConfigurationReader> reader;
    ThrowIfFailed(product->GetConfigurationReader(reader.Out()));
    if (!reader)
        return std::nullopt;
    return CProductConfiguration(std::move(services), std::move(reader));
}

HRESULT CProductConfiguration::ReadString(const wchar_t* key, CComBSTR& value) const
{
    return m_reader->GetString(CComBSTR(key).Get(), value.Out());
}

HRESULT CProductConfiguration::ReadEquals(const wchar_t* key, const wchar_t* name, bool& equals) const
{
    CComBSTR value;
    const HRESULT hr = ReadString(key, value);
    if (SUCCEEDED(hr))
        equals = ValueEquals(value, name);
    return hr;
}

HRESULT CProductConfiguration::ReadLong(const wchar_t* key, LONG& value) const
{
    LONG read = value;
    const HRESULT hr = m_reader->GetLong(CComBSTR(key).Get(), &read);
    if (SUCCEEDED(hr))
        value = read;
    return hr;
}

HRESULT CProductConfiguration::ReadBool(const wchar_t* key, bool& value) const
{
    VARIANT_BOOL read = VARIANT_FALSE;
    const HRESULT hr = m_reader->GetBool(CComBSTR(key).Get(), &read);
    if (SUCCEEDED(hr))
        value = read == VARIANT_TRUE;
    return hr;
}

Generation ReadGeneration(ISubsystemAccess* access)
{
    const auto services = GetSubsystem<IVivovorUzeServices>(access);
    const auto information = GetSubsystem<IProductInformation>(access);

    CComPtr<IConfigurationReader> reader;
    if (const auto configuration = services.Query<IVivovorUzeConfiguration>())
        ThrowIfFailed(configuration->GetConfigurationReader(reader.Out()));

    CComPtr<IProductDetection> detection;
    ThrowIfFailed(information->GetProductDetection(detection.Out()));
    CComPtr<IProduct> product;
    if (detection)
        ThrowIfFailed(detection->GetCurrentProduct(product.Out()));

    // An apostrophe would end the key's literal and let the designator select something else.
    CComBSTR designator, generation;
    if (!product || FAILED(product->GetTypeDesignator(designator.Out())) ||
        designator.View().find(L'\'') != std::wstring_view::npos || !reader ||
        FAILED(reader->GetString(CComBSTR(GenerationKey(designator.View())).Get(), generation.Out())))
        return Generation::Other;

    if (ValueEquals(generation, L"QD1"))
        return Generation::Qd1;
    return ValueEquals(generation, L"QD3") ? Generation::Qd3 : Generation::Other;
}
