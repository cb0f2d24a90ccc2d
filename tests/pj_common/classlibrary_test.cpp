// Collections, connection points and result objects, on classes made for the test.
#include "com/collection.h"
#include "com/eventsink.h"
#include "idl/bootmode.h"
#include "pj_common/feature.h"
#include "tests/support/componenttest.h"

#include <olectl.h>

struct IThings : IDispatch
{
    STDMETHOD(get_Count)(LONG*) = 0;
    STDMETHOD(get_Item)(LONG, IDispatch**) = 0;
    STDMETHOD(get__NewEnum)(IUnknown**) = 0;
};
__CRT_UUID_DECL(IThings, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)

class CThing : public CResultObject, public CDualInterfaces<IDispatch>
{
public:
    HRESULT GetSeven(LONG* out) { return GetProperty("CThing::GetSeven", out, 7, E_POINTER); }
};

class CThings : public CVivovorUzeFeatureLite<CThings>,
                public IInterfaceCollectionImpl<IThings, IDispatch>,
                public IConnectionPointContainerImpl<IBootModeEvents>
{
public:
    using IConnectionPointContainerImpl::Fire;

    CObjectPtr<CThing> Add()
    {
        auto thing = CreateResultObject<CThing>(*this);
        m_items.emplace_back(thing.Get());
        return thing;
    }
};

// Notes, as it ends, whether the module could be unloaded once its own lock is given up a moment later.
class CEndingThings : public CThings
{
public:
    ~CEndingThings() override
    {
        CComModule::Unlock();
        *unloadable = CComModule::CanUnloadNow();
        CComModule::Lock();
    }

    HRESULT* unloadable = nullptr;
};

namespace
{

class Sink : public IDispEventSimpleImpl
{
public:
    explicit Sink(CComObjectRoot& owner) : IDispEventSimpleImpl(owner, DIID_IBootModeEvents) {}

    std::function<void(LONG)> onEvent;

private:
    void OnEvent(DISPID, std::span<VARIANT> arguments) override { onEvent(arguments[0].lVal); }
};

class ClassLibraryTest : public ComponentTest
{
protected:
    ~ClassLibraryTest() override
    {
        things.Release();
        EXPECT_HR(CComModule::CanUnloadNow(), S_OK);
    }

    CObjectPtr<CThings> things = CreateResultObject<CThings>(host.Access());
};

TEST_F(ClassLibraryTest, AResultObjectOutlivesTheObjectWhoseLogItWritesTo)
{
    const auto thing = things->Add();
    things.Release();
    host.TakeLog();

    LONG seven = 0;
    EXPECT_HR(thing->GetSeven(&seven), S_OK);
    EXPECT_EQ(TakeTraces(), Texts{"CThing::GetSeven"});
}

TEST_F(ClassLibraryTest, ItemCountsFromOneAndIgnoresWhatTheOutArgumentHeld)
{
    things->Add();
    IDispatch* second = things->Add().Get();
    CComPtr<IDispatch> item;
    IDispatch** out = item.Out();
    *out = reinterpret_cast<IDispatch*>(1);

    EXPECT_HR(things->get_Item(2, out), S_OK);
    EXPECT_EQ(item.Get(), second);
    EXPECT_HR(things->get_Item(0, item.Out()), E_INVALIDARG);
    EXPECT_HR(things->get_Item(3, item.Out()), E_FAIL);
    EXPECT_HR(things->get_Item(1, nullptr), E_POINTER);
}

TEST_F(ClassLibraryTest, TheEnumeratorIgnoresWhatTheOutArgumentHeldAndOutlivesTheClientsReference)
{
    IDispatch* items[] = {things->Add().Get(), things->Add().Get(), things->Add().Get()};
    CComPtr<IUnknown> unknown;
    ASSERT_HR(things->get__NewEnum(unknown.Out()), S_OK);
    things.Release();
    const auto enumerator = unknown.Query<IEnumVARIANT>();

    CComVariant taken[3];
    taken[0].vt = VT_DISPATCH;
    taken[0].pdispVal = reinterpret_cast<IDispatch*>(1);
    ULONG count = 0;
    CComPtr<IEnumVARIANT> clone;
    EXPECT_HR(enumerator->Skip(1), S_OK);
    ASSERT_HR(enumerator->Clone(clone.Out()), S_OK);
    EXPECT_HR(clone->Next(3, taken, &count), S_FALSE);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(taken[0].pdispVal, items[1]);
    EXPECT_EQ(taken[1].pdispVal, items[2]);
    EXPECT_HR(enumerator->Skip(3), S_FALSE);
    enumerator->Reset();
    EXPECT_HR(enumerator->Next(1, taken + 2, nullptr), S_OK);
    EXPECT_EQ(taken[2].pdispVal, items[0]);
}

TEST_F(ClassLibraryTest, AnEventReachesEverySinkThatIsStillAdvised)
{
    std::vector<LONG> heard;
    const CSinkOf<Sink> first(*things.Get()), second(*things.Get());
    first->onEvent = [&](LONG value) { heard.push_back(value), first->DispEventUnadvise(); };
    second->onEvent = [&](LONG value) { heard.push_back(-value); };
    const auto source = things.Query<IUnknown>();
    ASSERT_HR(first->DispEventAdvise(source), S_OK);
    ASSERT_HR(second->DispEventAdvise(source), S_OK);

    things->Fire(1, CComVariant(5L));
    things->Fire(1, CComVariant(6L));
    EXPECT_EQ(heard, (std::vector<LONG>{5, -5, -6}));

    CComPtr<IEnumConnectionPoints> points;
    CComPtr<IConnectionPoint> point;
    CComPtr<IEnumConnections> connections;
    CONNECTDATA data[2] = {};
    ULONG count = 0;
    ASSERT_HR(things->EnumConnectionPoints(points.Out()), S_OK);
    ASSERT_HR(points->Next(1, point.Out(), nullptr), S_OK);
    ASSERT_HR(point->EnumConnections(connections.Out()), S_OK);
    EXPECT_HR(connections->Next(2, data, &count), S_FALSE);
    EXPECT_EQ(count, 1u);
    EXPECT_HR(point->Unadvise(data[0].dwCookie), S_OK);
    data[0].pUnk->Release();
    EXPECT_HR(point->Unadvise(data[0].dwCookie), CONNECT_E_NOCONNECTION);
    EXPECT_HR(point->Advise(source.Get(), &count), CONNECT_E_CANNOTCONNECT);
    EXPECT_HR(things->FindConnectionPoint(IID_IDispatch, point.Out()), CONNECT_E_NOCONNECTION);
}

// The host's thread still has to return through the sink after the event's own reference has ended the object.
TEST_F(ClassLibraryTest, AnEventThatEndsItsObjectKeepsTheModuleLockedUntilItHasReturned)
{
    things.Release();
    HRESULT unloadable = S_OK;
    auto ending = CreateResultObject<CEndingThings>(host.Access());
    ending->unloadable = &unloadable;
    const CSinkOf<Sink> sink(*ending.Get());
    sink->onEvent = [&](LONG) { ending.Release(); };

    CComVariant argument(5L);
    DISPPARAMS arguments{&argument, nullptr, 1, 0};
    EXPECT_HR(sink->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &arguments, nullptr, nullptr, nullptr),
              S_OK);

    EXPECT_HR(unloadable, S_FALSE);
}

} // namespace
