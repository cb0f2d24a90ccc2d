// pj_simulator_host.dll: the simulated host as an automation object.
#include "com/automation.h"
#include "com/dispatch.h"
#include "com/object.h"
#include "com/typelibrary.h"
#include "simulator/host/host.h"
#include "simulator/script/pj_simulator.h"

extern "C" const GUID LIBID_PjHardwareTestLib;

namespace
{

// The id of a class or an interface of the component.
GUID GuidOf(const std::string& name, TYPEKIND kind)
{
    CComPtr<ITypeLib> library;
    if (const HRESULT hr = LoadRegTypeLib(LIBID_PjHardwareTestLib, 1, 0, LOCALE_NEUTRAL, library.Out()); FAILED(hr))
        throw sim::ComError(hr, "The component is not registered.");
    for (const CTypeDescription& type : TypesOf(*library.Get()))
    {
        if (type.kind == kind && lstrcmpiA(type.name.c_str(), name.c_str()) == 0)
            return type.guid;
    }
    throw sim::ComError(E_INVALIDARG, "The component has no \"" + name + "\".");
}

HRESULT Fail(HRESULT hr, const char* text)
{
    SetComErrorInfo(CComBSTR(text), CComBSTR());
    return hr;
}

HRESULT Guarded(const auto& body)
{
    try
    {
        body();
        return S_OK;
    }
    catch (const sim::ComError& error)
    {
        return Fail(error.hr, error.what());
    }
    catch (const std::exception& error)
    {
        return Fail(E_INVALIDARG, error.what());
    }
}

class CScriptHost : public CComObjectRoot, public CDualInterfaces<IScriptHost>
{
public:
    // A script may drop the host before the objects that it wired. The host then stays, and so does this DLL.
    ~CScriptHost() override
    {
        if (m_host->References() == 0)
            return;
        static_cast<void>(m_host.release());
        CComModule::Lock();
    }

    STDMETHODIMP Create(BSTR className, VARIANT interfaceName, IDispatch** object) override
    {
        if (!object)
            return E_POINTER;
        return Guarded([&] {
            CComVariant name;
            const bool named = SUCCEEDED(VariantChangeType(&name, &interfaceName, 0, VT_BSTR));
            const IID iid = named ? GuidOf(ToNarrow(ViewOf(name.bstrVal)), TKIND_DISPATCH) : IID_IDispatch;
            m_host->Create(GuidOf(ToNarrow(ViewOf(className)), TKIND_COCLASS), iid, reinterpret_cast<void**>(object));
        });
    }

    STDMETHODIMP SetConfiguration(BSTR key, BSTR value) override
    {
        return Guarded([&] { m_host->SetConfiguration(ToNarrow(ViewOf(key)), ToNarrow(ViewOf(value))); });
    }

    STDMETHODIMP QueueReply(BSTR message) override
    {
        return Guarded([&] {
            const sim::Bytes bytes = sim::FromHex(ToNarrow(ViewOf(message)));
            m_host->phone.ExpectAny().Then([bytes](sim::Conversation& request) { request.Reply(bytes); });
        });
    }

    STDMETHODIMP TakeRequests(BSTR* frames) override
    {
        if (!frames)
            return E_POINTER;
        return Guarded([&] {
            std::string lines;
            for (const sim::Request& request : m_host->phone.TakeRequests())
                lines += (lines.empty() ? "" : "\r\n") + sim::ToHex(request.frame);
            *frames = CComBSTR(lines).Detach();
        });
    }

private:
    std::unique_ptr<sim::Host> m_host = std::make_unique<sim::Host>();
};

constinit CComClassFactory objectMap[] = {{CLSID_ScriptHost, CComObject<CScriptHost>::CreateInstance}};
const CComModule theModule(LIBID_PjSimulatorLib, objectMap);

} // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return theModule.GetClassObject(clsid, iid, object);
}

STDAPI DllCanUnloadNow()
{
    return theModule.CanUnloadNow();
}
