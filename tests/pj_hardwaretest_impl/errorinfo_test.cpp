// What a client finds in the thread's error information after a failure: the text of that failure, or none. A text
// that an earlier call reported and passed over must not stand for a later failure of any object.
#include "com/automation.h"
#include "idl/bootmode.h"
#include "idl/bottomconnector.h"
#include "idl/compass.h"
#include "idl/host/connection.h"
#include "idl/proximitysensor.h"
#include "idl/pullupresistorcalibration.h"
#include "tests/support/componenttest.h"

#include <cstring>

namespace
{

class ErrorInfoTest : public ComponentTest
{
protected:
    // A failure of the host, which the component passes on without a text.
    void ExpectAnUnreportedFailureWithoutText()
    {
        const auto bootMode = host.Create<IBootMode>(CLSID_BootMode);
        host.calls.Fail("GetConnection", E_ABORT);
        LONG mode = 0;
        EXPECT_HR(bootMode->Read(&mode), E_ABORT);
        host.calls.Fail("GetConnection", S_OK);
        EXPECT_EQ(TakeErrorText(), "");
    }
};

// Without a stream source, the objects that open their notification streams when they are wired report that and go
// on; so does the handler of a new connection.
TEST_F(ErrorInfoTest, ATextThatWasPassedOverStandsForNoLaterFailure)
{
    host.Withhold(IID_IConnectionStreamSource);
    const auto reconnected = host.Create<IBootMode>(CLSID_BootMode);
    LONG mode = 0;
    EXPECT_HR(reconnected->Read(&mode), 0x840e0006);
    TakeErrorText();
    TakeLoggedErrors();

    const std::pair<const char*, std::function<void()>> passingOver[] = {
        {"connection event", [&] { host.Reconnect(); }},
        {"compass", [&] { host.Create<IUnknown>(CLSID_Compass); }},
        {"proximity sensor", [&] { host.Create<IUnknown>(CLSID_ProximitySensor); }},
        {"bottom connector", [&] { host.Create<IUnknown>(CLSID_BottomConnectorTest); }},
    };
    for (const auto& [name, passOver] : passingOver)
    {
        SCOPED_TRACE(name);
        passOver();
        EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840e0006});
        ExpectAnUnreportedFailureWithoutText();
    }
}

// A refusal of the collections and their enumerators, the connection points, the automation interface or the class
// factory comes after a failure whose text the client did not take.
TEST_F(ErrorInfoTest, ARefusalThatNobodyReportedShowsNoEarlierText)
{
    const auto bootMode = host.Create<IBootMode>(CLSID_BootMode);
    const auto connector = host.Create<IBottomConnectorTest2>(CLSID_BottomConnectorTest);
    const auto calibration = host.Create<IPullupResistorCalibration>(CLSID_PullupResistorCalibration);
    CComPtr<IBottomConnectorItems2> items;
    ASSERT_HR(connector->CreateConnectorItems2(items.Out()), S_OK);
    const auto points = calibration.Query<IConnectionPointContainer>();
    CComPtr<IConnectionPoint> point;
    ASSERT_HR(points->FindConnectionPoint(DIID_IPullupResistorCalibrationEvents, point.Out()), S_OK);

    CComPtr<IUnknown> enumerated;
    ASSERT_HR(items->get__NewEnum(enumerated.Out()), S_OK);
    const auto enumerator = enumerated.Query<IEnumVARIANT>();
    const auto dispatch = bootMode.Query<IDispatch>();

    CComPtr<IBottomConnectorItem2> item;
    CComPtr<IConnectionPoint> none;
    CComPtr<IUnknown> created;
    DWORD cookie = 0;
    VARIANT elements[2];
    LPOLESTR unknownName[] = {const_cast<LPOLESTR>(L"NoSuchMethod")};
    DISPID dispid = 0;
    CComPtr<ITypeInfo> typeInfo;
    DISPPARAMS noArguments = {};
    const std::pair<std::function<HRESULT()>, Hr> refusals[] = {
        {[&] { return items->get_Item(0, item.Out()); }, E_INVALIDARG},
        {[&] { return items->get_Count(nullptr); }, E_POINTER},
        {[&] { return points->FindConnectionPoint(IID_NULL, none.Out()); }, 0x80040200}, // CONNECT_E_NOCONNECTION
        {[&] { return point->Advise(nullptr, &cookie); }, E_POINTER},
        {[&] { return point->Unadvise(7); }, 0x80040200}, // CONNECT_E_NOCONNECTION
        {[&] {
             return CoCreateInstance(CLSID_BootMode, bootMode.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(created.Out()));
         },
         Hr(0x80040110)},
        {[&] { return point->GetConnectionInterface(nullptr); }, E_POINTER},
        {[&] { return point->GetConnectionPointContainer(nullptr); }, E_POINTER},
        {[&] { return point->EnumConnections(nullptr); }, E_POINTER},
        {[&] { return points->EnumConnectionPoints(nullptr); }, E_POINTER},
        {[&] { return enumerator->Next(2, elements, nullptr); }, E_POINTER},
        {[&] { return enumerator->Clone(nullptr); }, E_POINTER},
        {[&] { return dispatch->GetTypeInfoCount(nullptr); }, E_POINTER},
        {[&] { return dispatch->GetTypeInfo(1, 0, typeInfo.Out()); }, Hr(DISP_E_BADINDEX)},
        {[&] { return dispatch->GetIDsOfNames(IID_NULL, unknownName, 1, 0, &dispid); }, Hr(DISP_E_UNKNOWNNAME)},
        {[&] { return dispatch->Invoke(999, IID_NULL, 0, DISPATCH_METHOD, &noArguments, nullptr, nullptr, nullptr); },
         Hr(DISP_E_MEMBERNOTFOUND)},
    };
    for (const auto& [refuse, code] : refusals)
    {
        SCOPED_TRACE(testing::PrintToString(code));
        EXPECT_HR(bootMode->Read(nullptr), E_POINTER);
        EXPECT_HR(refuse(), code);
        EXPECT_EQ(TakeErrorText(), "");
    }
}

// The error information names no interface: a host that reads its GUID finds GUID_NULL, not what the memory held.
TEST_F(ErrorInfoTest, AFailuresErrorInformationCarriesTheNullGuid)
{
    const auto bootMode = host.Create<IBootMode>(CLSID_BootMode);
    phone.Expect(0x58, "62 63 02 00 00 00 00").Reply("63 53");
    EXPECT_HR(bootMode->Write(2), 0x840f0b02);
    CComPtr<IErrorInfo> info;
    ASSERT_HR(GetErrorInfo(0, info.Out()), S_OK);
    GUID guid;
    std::memset(&guid, 0xA5, sizeof guid);
    EXPECT_HR(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(ToNarrow(GuidText(guid)), "{00000000-0000-0000-0000-000000000000}");
    CComBSTR description;
    EXPECT_HR(info->GetDescription(description.Out()), S_OK);
    EXPECT_TRUE(Contains(ToNarrow(description.View()), "status 0x53"));
}

// An event that comes on a client's thread leaves the text of the client's last failure as it was.
TEST_F(ErrorInfoTest, AConnectionEventKeepsTheClientsText)
{
    host.Withhold(IID_IConnectionStreamSource);
    const auto bootMode = host.Create<IBootMode>(CLSID_BootMode);
    LONG mode = 0;
    EXPECT_HR(bootMode->Read(&mode), 0x840e0006);
    EXPECT_HR(bootMode->Read(nullptr), E_POINTER);
    host.Reconnect();
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<Hr>{0x840e0006, E_POINTER, 0x840e0006}));
    EXPECT_EQ(TakeErrorText(), SystemText(E_POINTER));
}

} // namespace
