#include "com/module.h"
#include "pj_common/errors/boundary.h"
#include "pj_common/errors/report.h"
#include "tests/support/streamtest.h"

namespace
{

template <class Exception>
std::function<void()> Throwing(Exception exception)
{
    return [exception] { throw exception; };
}

TEST(Boundary, TurnsEveryExceptionIntoItsCodeAndReportsWhatNobodyHas)
{
    const struct
    {
        std::function<void()> body;
        Hr code;
        const char* text; // null: not reported
    } cases[] = {
        {[] { ThrowIfFailed(S_FALSE), ThrowIfFailed(0x04000000), Ensure(true); }, S_OK, nullptr},
        {[] { ThrowIfFailed(E_ABORT); }, E_ABORT, nullptr},
        {[] { ThrowIfNoInterface(CComPtr<IDispatch>()); }, E_NOINTERFACE, nullptr},
        {[] { EnsureHr(false, 0x840e0005); }, 0x840e0005, "Component frame: The object has no access"},
        {[] { EnsureHr(false, 0x840f0b00); }, 0x840f0b00, "Hardware test: The phone could not"},
        {[] { Ensure(false); }, 0x840e0002, "internal check"},
        {Throwing(std::bad_alloc()), E_OUTOFMEMORY, "memory"},
        {Throwing(std::out_of_range("too far")), 0x840e0503, "Detail: too far"},
        {Throwing(std::length_error("too long")), 0x840e0504, "Detail: too long"},
        {Throwing(Rvt::ServerApi::CException("here", 0x84030003, "absent")), 0x840e0001, "unexpected error"},
        {Throwing(7L), 0x840e0003, "unknown kind"},
    };
    TakeErrorText();
    for (const auto& [body, code, text] : cases)
    {
        SCOPED_TRACE(testing::PrintToString(code));
        RecordingLog log;
        EXPECT_HR(CatchAsHResult(&log, body), code);
        const std::string shown = TakeErrorText();
        ASSERT_EQ(log.errors.size(), text ? 1u : 0u);
        EXPECT_EQ(shown, text ? log.errors[0].text : "");
        EXPECT_TRUE(Contains(shown, text ? text : ""));
    }
}

TEST(ErrorText, ReadsWellWithAnyOfItsInsertsMissing)
{
    const std::string sentence = "Hardware test: The phone could not carry out the boot-mode request.";
    const std::pair<CInserts, const char*> cases[] = {
        {{}, ""},
        {{"A"}, "\r\nServer: A"},
        {{"A", "", -5}, "\r\nServer: A\r\nReply: -5"},
        {{"%1 %n %s", 1, 2, 3}, "\r\nServer: %1 %n %s\r\nRequest: 1\r\nReply: 2"},
    };
    for (const auto& [inserts, details] : cases)
    {
        EXPECT_HR(ReportHardwareTestErrorUnlogged(0x840f0b00, inserts), 0x840f0b00);
        EXPECT_EQ(TakeErrorText(), sentence + details);
    }
}

// The system's text for the lookup that failed names the message and the file, which it cannot do without inserts.
TEST(ErrorText, OfAnUnknownCodeIsNotTheFacilityTextAloneNorASystemTextWithItsInsertsMissing)
{
    EXPECT_HR(ReportHardwareTestErrorUnlogged(0x840fffff), 0x840fffff);
    EXPECT_EQ(TakeErrorText(), "Unable to get error message");
}

// Code 0 of the system's facilities is not a facility's name but "Success.".
TEST(ErrorText, OfASystemCodeIsItsMessageAlone)
{
    for (const HRESULT hr : {E_INVALIDARG, E_POINTER, E_OUTOFMEMORY, E_FAIL, E_NOTIMPL})
    {
        SCOPED_TRACE(testing::PrintToString(Hr(hr)));
        EXPECT_HR(ReportHardwareTestErrorUnlogged(hr), hr);
        EXPECT_EQ(TakeErrorText(), SystemText(hr));
    }
}

TEST(MessageDll, ThatIsNowhereGetsTheLastPlace)
{
    EXPECT_EQ(FindMessageDll("pj_utility_lib.dll"), CComModule::Folder() + "pj_utility_lib.dll");
    EXPECT_TRUE(FindMessageDll("none.dll").ends_with("Common Files\\Orvane\\Rvt\\Communication API\\none.dll"));
    EXPECT_EQ(FindMessageDll(std::string(MAX_PATH, 'n')), "");
}

// A client's number with a range of its own reaches the phone as that number, in the field's width, or not at all.
TEST(Checks, InRangeGivesTheNumberInItsFieldOrRefusesItWithTheMethodsCode)
{
    constexpr HRESULT kBadLevel = 0x840f0b00;
    const struct
    {
        std::function<int()> check;
        int narrowed; // as the field's type holds it
        Hr code;
    } cases[] = {
        {[] { return int{InRange<BYTE>(100L, 0, 100, kBadLevel)}; }, 100, S_OK},
        {[] { return int{InRange<BYTE>(0L, 0, 100, kBadLevel)}; }, 0, S_OK},
        {[] { return int{InRange<BYTE>(101L, 0, 100, kBadLevel)}; }, 0, kBadLevel},
        {[] { return int{InRange<BYTE>(-1L, 0, 100, kBadLevel)}; }, 0, kBadLevel},
        {[] { return int{InRange<BYTE>(LONG_MIN, 0, 100, kBadLevel)}; }, 0, kBadLevel},
        {[] { return int{InRange<WORD>(356L, 0, 1000)}; }, 356, S_OK},
        {[] { return int{InRange<WORD>(1001L, 0, 1000)}; }, 0, E_INVALIDARG},
        {[] { return int{InRange<std::int8_t>(-100L, -100, 100)}; }, -100, S_OK},
        {[] { return int{InRange<std::int8_t>(-101L, -100, 100)}; }, 0, E_INVALIDARG},
        // A range wider than its field is the code's own fault, whatever the number.
        {[] { return int{InRange<BYTE>(1L, 0, 256)}; }, 0, 0x840e0002},
    };
    for (const auto& [check, narrowed, code] : cases)
    {
        SCOPED_TRACE(testing::PrintToString(code));
        int got = 0;
        EXPECT_HR(CatchAsHResult(nullptr, [&] { got = check(); }), code);
        EXPECT_EQ(got, narrowed);
        TakeErrorText();
    }
}

TEST(Checks, RequireOutRefusesANullOutArgumentAndEmptiesOneThatIsThere)
{
    constexpr HRESULT kNullPointer = 0x840f0b00;
    EXPECT_HR(CatchAsHResult(nullptr, [] { RequireOut(static_cast<IDispatch**>(nullptr), kNullPointer); }),
              kNullPointer);
    EXPECT_HR(CatchAsHResult(nullptr, [] { RequireOut(static_cast<LONG*>(nullptr)); }), E_POINTER);
    TakeErrorText();

    auto* garbage = reinterpret_cast<IDispatch*>(0x1234);
    RequireOut(&garbage);
    EXPECT_EQ(garbage, nullptr);
    VARIANT value;
    value.vt = VT_ARRAY | VT_UI1;
    RequireOut(&value);
    EXPECT_EQ(value.vt, VT_EMPTY);
    LONG number = 7;
    RequireOut(&number);
    EXPECT_EQ(number, 7);
}

} // namespace
