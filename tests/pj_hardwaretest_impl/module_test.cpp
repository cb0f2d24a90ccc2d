// The DLL as COM sees it: class factories, the lock count, late binding, and its sibling files.
#include "com/automation.h"
#include "com/module.h"
#include "idl/bootmode.h"
#include "tests/support/componenttest.h"

#include <filesystem>

namespace
{

namespace fs = std::filesystem;

class Component
{
public:
    explicit Component(const fs::path& folder) : m_dll(LoadLibraryW((folder / "pj_hardwaretest_impl.dll").c_str())) {}

    HMODULE Handle() const { return m_dll.get(); }
    HRESULT CanUnloadNow() const { return FindEntry<HRESULT WINAPI()>(Handle(), "DllCanUnloadNow")(); }

    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const
    {
        return FindEntry<HRESULT WINAPI(REFCLSID, REFIID, void**)>(Handle(), "DllGetClassObject")(clsid, iid, out);
    }

    CComPtr<IClassFactory> Factory() const
    {
        CComPtr<IClassFactory> factory;
        EXPECT_HR(GetClassObject(CLSID_BootMode, IID_IClassFactory, reinterpret_cast<void**>(factory.Out())), S_OK);
        return factory;
    }

    CComPtr<IBootMode> BootMode() const
    {
        CComPtr<IBootMode> object;
        EXPECT_HR(Factory()->CreateInstance(nullptr, IID_IBootMode, reinterpret_cast<void**>(object.Out())), S_OK);
        return object;
    }

private:
    CModuleHandle m_dll;
};

class ModuleTest : public ComponentTest
{
protected:
    const fs::path bin = CComModule::Folder();
    const Component component{bin};
};

TEST_F(ModuleTest, HandsOutOneFactoryForEachOfItsClasses)
{
    EXPECT_EQ(component.Factory().Get(), component.Factory().Get());

    void* out = &out;
    EXPECT_HR(component.GetClassObject(IID_IBootMode, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_HR(component.GetClassObject(CLSID_BootMode, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_HR(component.GetClassObject(CLSID_BootMode, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(ModuleTest, FactoryRefusesAggregationAndUnknownInterfaces)
{
    const auto factory = component.Factory();
    void* out = &out;
    EXPECT_HR(factory->CreateInstance(factory.Get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_HR(factory->CreateInstance(nullptr, IID_IStream, &out), E_NOINTERFACE);
    EXPECT_HR(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ModuleTest, StaysLoadedForAnObjectAFactoryOrALock)
{
    auto factory = component.Factory();
    EXPECT_HR(component.CanUnloadNow(), S_FALSE);
    factory->LockServer(TRUE);
    factory.Release();
    EXPECT_HR(component.CanUnloadNow(), S_FALSE);
    component.Factory()->LockServer(FALSE);
    EXPECT_HR(component.CanUnloadNow(), S_OK);

    const auto object = component.BootMode();
    EXPECT_HR(component.CanUnloadNow(), S_FALSE);
}

TEST_F(ModuleTest, CarriesItsResourcesAndDoesNotRegisterItself)
{
    char name[32] = {};
    LoadStringA(component.Handle(), 100, name, sizeof name);
    EXPECT_STREQ(name, "pj_hardwaretest_impl");
    EXPECT_TRUE(FindResourceA(component.Handle(), MAKEINTRESOURCEA(1), RT_VERSION));
    EXPECT_TRUE(FindResourceA(component.Handle(), MAKEINTRESOURCEA(2), RT_MANIFEST));
    EXPECT_FALSE(GetProcAddress(component.Handle(), "DllRegisterServer"));
}

TEST_F(ModuleTest, LateBindingGoesThroughTheRegisteredTypeLibrary)
{
    const auto object = host.Create<IDispatch>(CLSID_BootMode);
    const CComBSTR name(L"Read");
    BSTR names[] = {name.Get()};
    DISPID read = 0;
    ASSERT_HR(object->GetIDsOfNames(IID_NULL, names, 1, 0, &read), S_OK);

    phone.Expect(0x58, "62 64 00 00 00 00 00").Reply("63 00 64 07");
    DISPPARAMS none{};
    CComVariant mode;
    ASSERT_HR(object->Invoke(read, IID_NULL, 0, DISPATCH_METHOD, &none, &mode, nullptr, nullptr), S_OK);
    EXPECT_EQ(mode.vt, VT_I4);
    EXPECT_EQ(mode.lVal, 7);
}

// Copies of the DLL in other folders start afresh, and at another address.
class CopiedModuleTest : public ModuleTest
{
protected:
    ~CopiedModuleTest() override { fs::remove_all(root); }

    void Install(const char* file, const char* folder)
    {
        fs::create_directories(root / folder);
        fs::copy(bin / file, root / folder);
    }

    std::string TextOfAFailure(const char* folder)
    {
        Install("pj_hardwaretest_impl.dll", folder);
        const Component copy(root / folder);
        const auto bootMode = copy.BootMode();
        host.Wire(bootMode.Get());
        phone.ExpectAny().Reply("63 01");
        EXPECT_HR(bootMode->Write(1), 0x840f0b00);
        return TakeErrorText();
    }

    const fs::path root = fs::temp_directory_path() / ("pj_module_test" + std::to_string(GetCurrentProcessId()));
};

TEST_F(CopiedModuleTest, FindsItsTextsInTheLibraryFolderAndWorksWithoutThem)
{
    Install("pj_hardwaretest_lib.dll", "installed\\pj_libs");
    EXPECT_TRUE(Contains(TextOfAFailure("installed\\bin"),
                         "Hardware test: The phone could not carry out the boot-mode request.\r\nRequest"));

    EXPECT_EQ(TextOfAFailure("bare\\bin"), "Unable to get error message");
}

#ifndef _WIN64
TEST_F(CopiedModuleTest, ReportsAFailureInAHostThatHasLoadedTheCompilersSharedRuntime)
{
    const CModuleHandle runtime(
        LoadLibraryExW((bin / "runtime\\libgcc_s_dw2-1.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    ASSERT_TRUE(runtime);
    EXPECT_FALSE(TextOfAFailure("bin").empty());
}
#endif

} // namespace
