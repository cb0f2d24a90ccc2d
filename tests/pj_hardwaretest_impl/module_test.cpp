// The DLL as COM sees it: class factories, the lock count, late binding, and its sibling files.
#include "com/automation.h"
#include "com/module.h"
#include "idl/bootmode.h"
#include "simulator/thread.h"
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

// What the process has left of what a DLL may take and not give back.
struct Resources
{
    std::size_t freeTlsSlots;
    std::size_t heapInUse; // bytes, in all the process's heaps
};

Resources ResourcesLeft()
{
    std::vector<DWORD> slots;
    for (DWORD slot = TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = TlsAlloc())
        slots.push_back(slot);
    for (const DWORD slot : slots)
        TlsFree(slot);

    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 8);
    heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    std::size_t inUse = 0;
    for (const HANDLE heap : heaps)
    {
        // Wine keeps the blocks freed last aside for a while, and walks them as in use: these take their place.
        for (int block = 0; block < 4096; ++block)
            HeapFree(heap, 0, HeapAlloc(heap, 0, 1));
        HeapLock(heap);
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry))
        {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                inUse += entry.cbData;
        }
        HeapUnlock(heap);
    }
    return {slots.size(), inUse};
}

// A host that frees the DLL whenever it may and loads it again for its next object does so for ever, more often than
// the process has slots of thread-local storage. Each load fails a call on this thread and on one that ends
// meanwhile, now and then also through IDispatch, and gives back all that it took.
TEST_F(CopiedModuleTest, GivesBackAllThatALoadTook)
{
    constexpr int kLoads = 3000;
    constexpr int kLoadsPerLateBinding = 100; // which loads the type library anew each time, and takes long
    Install("pj_hardwaretest_impl.dll", "loads");
    const fs::path path = root / "loads" / "pj_hardwaretest_impl.dll";
    const CComBSTR read(L"Read");
    const auto unwired = [](HRESULT hr) { return Hr(hr) == Hr(0x840e0005); };
    // Whether each call failed as an unwired object fails, and the DLL has gone. Checks nothing else, so that the test
    // itself keeps nothing between loads.
    const auto loadUseAndFree = [&](bool lateBound) {
        bool asExpected = true;
        {
            const Component copy(root / "loads");
            const CComPtr<IBootMode> bootMode = copy.BootMode();
            LONG mode = 0;
            asExpected = unwired(bootMode->Read(&mode));
            sim::Thread([&] {
                asExpected = asExpected && unwired(bootMode->Read(&mode));
                SetErrorInfo(0, nullptr);
            }).Join();
            if (lateBound)
            {
                BSTR names[] = {read.Get()};
                DISPID dispid = 0;
                DISPPARAMS none{};
                EXCEPINFO exception{};
                asExpected = asExpected && bootMode->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid) == S_OK &&
                             bootMode->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &exception,
                                              nullptr) == DISP_E_EXCEPTION &&
                             unwired(exception.scode);
                SysFreeString(exception.bstrSource);
                SysFreeString(exception.bstrDescription);
                SysFreeString(exception.bstrHelpFile);
            }
            SetErrorInfo(0, nullptr);
        }
        return asExpected && !GetModuleHandleW(path.c_str());
    };

    // What the process itself sets up on the first loads.
    for (int load = 0; load < 3; ++load)
        ASSERT_TRUE(loadUseAndFree(true));
    const Resources before = ResourcesLeft();
    int failedLoads = 0;
    for (int load = 0; load < kLoads; ++load)
    {
        const bool lateBound = load % kLoadsPerLateBinding == 0;
        // A process that runs out of slots ends at its next call into such a DLL.
        if (lateBound && ResourcesLeft().freeTlsSlots < before.freeTlsSlots)
            break;
        failedLoads += !loadUseAndFree(lateBound);
    }
    const Resources after = ResourcesLeft();

    EXPECT_EQ(failedLoads, 0);
    EXPECT_EQ(after.freeTlsSlots, before.freeTlsSlots);
    // Less than one byte a load: whatever a load kept would show many times over.
    EXPECT_LT(after.heapInUse, before.heapInUse + kLoads) << "before: " << before.heapInUse;
}

// A host's threads come and go while the DLL stays loaded: what each one kept in the DLL ends with it.
TEST_F(CopiedModuleTest, GivesBackWhatAThreadKeptWhenItEnds)
{
    constexpr int kThreads = 500;
    Install("pj_hardwaretest_impl.dll", "loads");
    const Component copy(root / "loads");
    const CComPtr<IBootMode> bootMode = copy.BootMode();
    int unexpected = 0;
    const auto callOnAThread = [&] {
        sim::Thread([&] {
            LONG mode = 0;
            unexpected += Hr(bootMode->Read(&mode)) != Hr(0x840e0005);
            SetErrorInfo(0, nullptr);
        }).Join();
    };

    callOnAThread();
    const Resources before = ResourcesLeft();
    for (int thread = 0; thread < kThreads; ++thread)
        callOnAThread();
    const Resources after = ResourcesLeft();

    EXPECT_EQ(unexpected, 0);
    EXPECT_LT(after.heapInUse, before.heapInUse + kThreads) << "before: " << before.heapInUse;
}

// A host may free the DLL while a thread that called it runs on, and load it again for that thread's next call: what
// the thread kept goes with each load, and it ends later without the DLL.
TEST_F(CopiedModuleTest, GivesBackWhatALiveThreadKeptWhenItIsFreed)
{
    constexpr int kLoads = 50;
    Install("pj_hardwaretest_impl.dll", "loads");
    const fs::path path = root / "loads" / "pj_hardwaretest_impl.dll";
    const CKernelHandle call(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const CKernelHandle called(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    CComPtr<IBootMode> bootMode; // handed to the thread for each call; none ends it
    int unexpected = 0;
    const sim::Thread thread([&] {
        for (;;)
        {
            WaitForSingleObject(call.get(), INFINITE);
            if (!bootMode)
                return;
            LONG mode = 0;
            unexpected += Hr(bootMode->Read(&mode)) != Hr(0x840e0005);
            SetErrorInfo(0, nullptr);
            bootMode.Release();
            SetEvent(called.get());
        }
    });
    const auto loadCallOnTheThreadAndFree = [&] {
        {
            const Component copy(root / "loads");
            bootMode = copy.BootMode();
            SetEvent(call.get());
            WaitForSingleObject(called.get(), INFINITE);
        }
        unexpected += GetModuleHandleW(path.c_str()) != nullptr;
    };

    loadCallOnTheThreadAndFree();
    const Resources before = ResourcesLeft();
    for (int load = 0; load < kLoads; ++load)
        loadCallOnTheThreadAndFree();
    const Resources after = ResourcesLeft();
    SetEvent(call.get());
    thread.Join();

    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(after.freeTlsSlots, before.freeTlsSlots);
    EXPECT_LT(after.heapInUse, before.heapInUse + kLoads) << "before: " << before.heapInUse;
}

// The DLL needs one slot. Without it the DLL does not load, rather than end the host at its first call.
TEST_F(CopiedModuleTest, DoesNotLoadWhereNoThreadLocalStorageIsLeft)
{
    Install("pj_hardwaretest_impl.dll", "loads");
    std::vector<DWORD> slots;
    for (DWORD slot = TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = TlsAlloc())
        slots.push_back(slot);
    CModuleHandle dll(LoadLibraryW((root / "loads" / "pj_hardwaretest_impl.dll").c_str()));
    const DWORD error = GetLastError();
    for (const DWORD slot : slots)
        TlsFree(slot);

    EXPECT_FALSE(dll);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    dll.reset();
    const Component copy(root / "loads");
    EXPECT_TRUE(copy.BootMode());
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
