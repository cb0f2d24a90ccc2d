// The objects as a script calls them: through IDispatch, by name, with every variable passed by reference.
#include "idl/bootmode.h"
#include "idl/compass.h"
#include "idl/selftest.h"
#include "tests/support/componenttest.h"
#include "tests/support/eventrecorder.h"
#include "tests/support/scriptclient.h"

namespace
{

using Numbers = std::vector<LONG>;

// As a script engine calls a method whose result it takes.
constexpr WORD kCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

CComVariant IdList(const Numbers& ids)
{
    CComSafeArray list(VT_I4, {ids.size()});
    std::ranges::copy(ids, list.Elements<LONG>().begin());
    return CComVariant(std::move(list));
}

// The elements of a one-dimensional list, or of a table column by column.
Numbers NumbersOf(const VARIANT& value)
{
    if (value.vt != (VT_ARRAY | VT_I4))
        return {-1};
    const auto elements = static_cast<const LONG*>(value.parray->pvData);
    ULONG count = 1;
    for (const SAFEARRAYBOUND& bound : std::span(+value.parray->rgsabound, value.parray->cDims))
        count *= bound.cElements;
    return Numbers(elements, elements + count);
}

CComVariant Text(const wchar_t* text)
{
    CComVariant value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    return value;
}

// What a client left from a failure whose text it did not take.
void LeaveAnEarlierText()
{
    CComPtr<ICreateErrorInfo> creator;
    ASSERT_HR(CreateErrorInfo(creator.Out()), S_OK);
    ASSERT_HR(creator->SetDescription(const_cast<LPOLESTR>(L"an earlier failure")), S_OK);
    ASSERT_HR(SetErrorInfo(0, creator.Query<IErrorInfo>().Get()), S_OK);
}

class DispatchTest : public ComponentTest
{
protected:
    // A listed run of the tests 1, 2 and 3, and the phone's one result.
    void ExpectListedRun()
    {
        phone.ExpectFrame("00 00 10 35 00 0E 00 ?? 00 00 00 01  00 08 03 00  01 02 03 00")
            .Reply("01 00 01  01 04 05 06");
    }

    CComPtr<IUnknown> selfTest = host.Create<IUnknown>(CLSID_SelfTest);
};

// A list in a variable comes as a reference to the variable from a script, and as a reference to the array from VB.
// The list stays as it was, also where the same variable takes the result.
TEST_F(DispatchTest, AListedRunTakesTheListThatAVariableHolds)
{
    CComVariant ids = IdList({1, 2, 3});
    SAFEARRAY* const held = ids.parray;
    VARIANT arrayReference{};
    arrayReference.vt = VT_BYREF | VT_ARRAY | VT_I4;
    arrayReference.pparray = &ids.parray;
    for (const VARIANT& list : {RefTo(ids), arrayReference, static_cast<VARIANT>(ids)})
    {
        CComVariant results = Text(L"from before");
        ExpectListedRun();
        const auto outcome = InvokeByName(selfTest.Get(), IID_ISelfTest, L"RunListedTests", kCall, {list}, &results);
        EXPECT_HR(outcome.hr, S_OK);
        EXPECT_EQ(outcome.text, "");
        EXPECT_EQ(NumbersOf(results), (Numbers{5, 6}));
        EXPECT_EQ(ids.parray, held);
        EXPECT_EQ(NumbersOf(ids), (Numbers{1, 2, 3}));
    }

    ExpectListedRun();
    EXPECT_HR(InvokeByName(selfTest.Get(), IID_ISelfTest, L"RunListedTests", kCall, {RefTo(ids)}, &ids).hr, S_OK);
    EXPECT_EQ(NumbersOf(ids), (Numbers{5, 6}));
}

// Numbers, flags and texts by reference are what they refer to. A reference that leads to nothing that fits is
// refused, and nothing is sent.
TEST_F(DispatchTest, AReferenceIsTakenForWhatItLeadsTo)
{
    CComVariant type(1L), results;
    phone.ExpectFrame("00 00 10 35 00 06 00 ?? 00 00 01 00").Reply("01 00 01  01 04 07 00");
    EXPECT_HR(InvokeByName(selfTest.Get(), IID_ISelfTest, L"RunTests", kCall, {RefTo(type)}, &results).hr, S_OK);
    EXPECT_EQ(NumbersOf(results), (Numbers{7, 0}));

    CComVariant text = Text(L"one"), inner(2L), nothing;
    VARIANT toNothing{}, toReference = RefTo(inner);
    toNothing.vt = VT_BYREF | VT_VARIANT;
    const std::tuple<const char*, const wchar_t*, VARIANT, Hr> refusals[] = {
        {"a text for a number", L"RunTests", RefTo(text), DISP_E_TYPEMISMATCH},
        {"a text for a list", L"RunListedTests", RefTo(text), 0x840f0801},
        {"nothing for a list", L"RunListedTests", RefTo(nothing), 0x840f0801},
        {"no variable", L"RunListedTests", toNothing, DISP_E_TYPEMISMATCH},
        {"a reference to a reference", L"RunTests", RefTo(toReference), DISP_E_TYPEMISMATCH},
    };
    for (const auto& [name, method, argument, code] : refusals)
    {
        SCOPED_TRACE(name);
        EXPECT_HR(InvokeByName(selfTest.Get(), IID_ISelfTest, method, kCall, {argument}, &results).hr, code);
    }
}

// A script's variable takes a number that a method gives through a pointer, whatever the variable held before.
TEST_F(DispatchTest, AVariableTakesANumberThatAMethodWrites)
{
    CComVariant id(1L), status = Text(L"from before"), details;
    phone.ExpectFrame("00 00 10 35 00 06 00 ?? 00 08 01 00").Reply("09 0A 01 00 00 00 02 05 06");
    EXPECT_HR(
        InvokeByName(selfTest.Get(), IID_ISelfTest, L"RunDetailedTest", kCall, {RefTo(id), RefTo(status)}, &details).hr,
        S_OK);
    EXPECT_EQ(status.vt, VT_I4);
    EXPECT_EQ(status.lVal, 10);
    EXPECT_EQ(NumbersOf(details), (Numbers{5, 6}));
}

// A run that fails, or that the call's dispatch refuses, gives no status: the variable keeps what it held, as a client
// of the interface table keeps its number, and never shows 0, a pass that the phone did not report.
TEST_F(DispatchTest, AFailedRunLeavesTheStatusVariableAsItWas)
{
    CComVariant number(1L), text = Text(L"seven"), details;
    const std::tuple<const char*, VARIANT, bool> runs[] = {
        {"the phone is silent", RefTo(number), true},
        {"a text for the id", RefTo(text), false},
    };
    for (const auto& [name, id, isSent] : runs)
    {
        SCOPED_TRACE(name);
        CComVariant status(2L);
        if (isSent)
            phone.ExpectFrame("00 00 10 35 00 06 00 ?? 00 08 01 00");
        const auto outcome =
            InvokeByName(selfTest.Get(), IID_ISelfTest, L"RunDetailedTest", kCall, {id, RefTo(status)}, &details);
        EXPECT_HR(outcome.hr, isSent ? sim::kTimeout : Hr(DISP_E_TYPEMISMATCH));
        EXPECT_EQ(status.vt, VT_I4);
        EXPECT_EQ(status.lVal, 2);
    }
}

// An out argument must lead to the variable that takes it. Through a variable that itself refers to another, as VB
// passes a ParamArray element or a ByRef Variant that was given a Long, the status would stop in the one between and
// the caller's variable would keep 0, a pass: such an argument is refused before anything is sent.
TEST_F(DispatchTest, AnOutArgumentThroughAReferenceToAReferenceIsRefusedBeforeAnythingIsSent)
{
    CComVariant id(1L), details, held(2L);
    LONG number = 0;
    SHORT shortNumber = 0;
    VARIANT toNumber{}, toShort{}, toVariable = RefTo(held);
    toNumber.vt = VT_BYREF | VT_I4, toNumber.plVal = &number;
    toShort.vt = VT_BYREF | VT_I2, toShort.piVal = &shortNumber;
    const std::pair<const char*, VARIANT*> between[] = {
        {"a Long", &toNumber}, {"an Integer", &toShort}, {"a Variant", &toVariable}};
    for (const auto& [name, inner] : between)
    {
        SCOPED_TRACE(name);
        const VARIANT before = *inner;
        const auto outcome = InvokeByName(selfTest.Get(), IID_ISelfTest, L"RunDetailedTest", kCall,
                                          {RefTo(id), RefTo(*inner)}, &details);
        EXPECT_HR(outcome.hr, DISP_E_TYPEMISMATCH);
        EXPECT_EQ(inner->vt, before.vt);
        EXPECT_EQ(inner->byref, before.byref);
    }
    EXPECT_EQ(number, 0);
    EXPECT_EQ(shortNumber, 0);
    EXPECT_EQ(held.vt, VT_I4);
    EXPECT_EQ(held.lVal, 2);

    // Nor may it lead nowhere.
    VARIANT nowhere{};
    nowhere.vt = VT_BYREF | VT_I4;
    EXPECT_HR(InvokeByName(selfTest.Get(), IID_ISelfTest, L"RunDetailedTest", kCall, {RefTo(id), nowhere}, &details).hr,
              DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(phone.TakeRequests().empty());
}

// A failure that comes through Invoke shows its own text or none, never one from before it. A success leaves none.
TEST_F(DispatchTest, AFailureThroughInvokeCarriesOnlyItsOwnText)
{
    const auto bootMode = host.Create<IUnknown>(CLSID_BootMode);
    CComVariant mode(5L), two(2L);
    LeaveAnEarlierText();
    phone.Expect(0x58, "62 64 00 00 00 00 00");
    auto outcome = InvokeByName(bootMode.Get(), IID_IBootMode, L"Read", kCall, {}, &mode);
    EXPECT_HR(outcome.hr, sim::kTimeout);
    EXPECT_EQ(outcome.text, "");
    EXPECT_EQ(TakeErrorText(), "");

    LeaveAnEarlierText();
    phone.Expect(0x58, "62 63 02 00 00 00 00").Reply("63 53");
    outcome = InvokeByName(bootMode.Get(), IID_IBootMode, L"Write", DISPATCH_METHOD, {RefTo(two)});
    EXPECT_HR(outcome.hr, 0x840f0b02) << outcome.text;
    EXPECT_TRUE(Contains(outcome.text, "status 0x53"));

    LeaveAnEarlierText();
    phone.Expect(0x58, "62 64 00 00 00 00 00").Reply("63 00 64 07");
    EXPECT_HR(InvokeByName(bootMode.Get(), IID_IBootMode, L"Read", kCall, {}, &mode).hr, S_OK);
    EXPECT_EQ(mode.vt, VT_I4);
    EXPECT_EQ(mode.lVal, 7);
    EXPECT_EQ(TakeErrorText(), "");
}

// A client that calls Invoke without exception information finds the failure's text in the thread's error
// information, where the system's dispatch leaves it.
TEST_F(DispatchTest, AFailureThroughInvokeWithoutExceptionInformationLeavesItsTextOnTheThread)
{
    CComPtr<IDispatch> bootMode = host.Create<IDispatch>(CLSID_BootMode);
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Write")};
    DISPID id = 0;
    ASSERT_HR(bootMode->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    CComVariant two(2L);
    DISPPARAMS parameters{&two, nullptr, 1, 0};
    LeaveAnEarlierText();
    phone.Expect(0x58, "62 63 02 00 00 00 00").Reply("63 53");
    EXPECT_HR(
        bootMode->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr),
        DISP_E_EXCEPTION);
    EXPECT_TRUE(Contains(TakeErrorText(), "status 0x53"));
}

// A script that reads the compass from its heading event is a client of its own, inside the call that fires it.
TEST_F(DispatchTest, ACallFromInsideAnEventShowsOnlyItsOwnText)
{
    const auto compass = host.Create<ICompass>(CLSID_Compass);
    std::vector<ScriptOutcome> inside;
    std::string afterSuccess = "not called";
    const auto sink = EventRecorder::Advise(compass.Get(), DIID_ICompassEvents, [&] {
        CComVariant declination, outOfRange(999L);
        phone.Expect(0x47, "02 01 02");
        inside.push_back(InvokeByName(compass.Get(), IID_ICompass, L"ReadDeclination", kCall, {}, &declination));
        inside.push_back(
            InvokeByName(compass.Get(), IID_ICompass, L"WriteDeclination", DISPATCH_METHOD, {RefTo(outOfRange)}));
        phone.Expect(0x47, "02 01 02").Reply("03 00 01  03 08 00 00 00 05 00 00");
        LONG value = 0;
        EXPECT_HR(compass->ReadDeclination(&value), S_OK);
        afterSuccess = TakeErrorText();
        return S_OK;
    });
    LeaveAnEarlierText();
    double heading = 0;
    phone.Expect(0x47, "02 01 00").Reply("03 00 01  01 08 00 00 03 84 00 00");
    EXPECT_HR(compass->ReadHeading(&heading), S_OK);
    EXPECT_EQ(TakeErrorText(), "");
    EXPECT_EQ(sink->Take().size(), 1u);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_HR(inside[0].hr, sim::kTimeout);
    EXPECT_EQ(inside[0].text, "");
    EXPECT_HR(inside[1].hr, 0x840f1802);
    EXPECT_FALSE(inside[1].text.empty());
    EXPECT_NE(inside[1].text, "an earlier failure");
    EXPECT_EQ(afterSuccess, "");
    EXPECT_HR(sink->Unadvise(compass.Get()), S_OK);
}

} // namespace
