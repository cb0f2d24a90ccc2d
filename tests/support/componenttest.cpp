#include "tests/support/componenttest.h"

#include "com/automation.h"

#include <algorithm>

namespace
{

// As an error text quotes bytes.
std::string Quoted(const sim::Bytes& bytes)
{
    std::string text = sim::ToHex(bytes);
    for (char& character : text)
        character = character == ' ' ? ',' : static_cast<char>(std::tolower(character));
    return text;
}

IID TypeOf(IDispatch* object)
{
    CComPtr<ITypeInfo> info;
    TYPEATTR* attributes = nullptr;
    if (FAILED(object->GetTypeInfo(0, 0, info.Out())) || FAILED(info->GetTypeAttr(&attributes)))
        return IID_NULL;
    const IID iid = attributes->guid;
    info->ReleaseTypeAttr(attributes);
    return iid;
}

} // namespace

void PrintTo(const Hr& hr, std::ostream* out)
{
    *out << "0x" << std::hex << hr.code << std::dec;
}

std::string TakeErrorText()
{
    CComPtr<IErrorInfo> info;
    CComBSTR description;
    if (GetErrorInfo(0, info.Out()) == S_OK)
        info->GetDescription(description.Out());
    return ToNarrow(description.View());
}

std::string SystemText(HRESULT hr)
{
    char* buffer = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   hr, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = buffer ? buffer : "";
    LocalFree(buffer);
    return text.empty() ? "Unable to get error message" : text.substr(0, text.find_last_not_of("\r\n") + 1);
}

testing::AssertionResult Contains(const std::string& text, const std::string& part)
{
    return testing::AssertionResult(text.find(part) != text.npos) << "\"" << part << "\" in \"" << text << "\"";
}

void ExpectDualInterfaces(IUnknown* object, const std::vector<IID>& interfaces)
{
    const auto dispatch = CComPtr(object).Query<IDispatch>();
    const auto errors = CComPtr(object).Query<ISupportErrorInfo>();
    ASSERT_TRUE(dispatch && errors);
    EXPECT_TRUE(TypeOf(dispatch.Get()) == interfaces.front());
    EXPECT_HR(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    for (const IID& iid : interfaces)
    {
        SCOPED_TRACE(&iid - interfaces.data());
        CComPtr<IDispatch> dual;
        ASSERT_HR(object->QueryInterface(iid, reinterpret_cast<void**>(dual.Out())), S_OK);
        EXPECT_TRUE(TypeOf(dual.Get()) == iid);
        EXPECT_HR(errors->InterfaceSupportsErrorInfo(iid), S_OK);
    }
}

void ExpectConnectionPoint(IUnknown* object, REFIID events)
{
    const auto container = CComPtr(object).Query<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    EXPECT_HR(container->FindConnectionPoint(events, point.Out()), S_OK);
}

ComponentTest::ComponentTest()
{
    phone.SetStrict(true);
    SetErrorInfo(0, nullptr);
}

ComponentTest::~ComponentTest()
{
    phone.WaitUntilDelivered();
    for (const std::string& problem : phone.TakeProblems())
        ADD_FAILURE() << problem;
    EXPECT_EQ(phone.Clients(), Texts{});
    EXPECT_EQ(host.References(), 0);
    EXPECT_EQ(host.Sinks(), 0);
    EXPECT_EQ(host.Subscription(), std::nullopt);
    if (const HMODULE component = GetModuleHandleA("pj_hardwaretest_impl.dll"))
    {
        EXPECT_HR(FindEntry<HRESULT WINAPI()>(component, "DllCanUnloadNow")(), S_OK);
    }
}

Texts ComponentTest::TakeTraces()
{
    Texts names;
    for (const sim::LogRecord& record : host.TakeLog())
    {
        if (record.kind == sim::LogRecord::kEntry && !record.text.starts_with("Rvt::") &&
            !record.text.starts_with("CConnectionClientImpl<"))
            names.push_back(record.text);
    }
    return names;
}

std::vector<Hr> ComponentTest::TakeLoggedErrors()
{
    std::vector<Hr> codes;
    for (const sim::LogRecord& record : host.TakeLog())
    {
        if (record.kind == sim::LogRecord::kError)
            codes.push_back(record.error);
    }
    return codes;
}

Texts ComponentTest::TakeLoggedErrorTexts()
{
    Texts texts;
    for (const sim::LogRecord& record : host.TakeLog())
    {
        if (record.kind == sim::LogRecord::kError)
            texts.push_back(record.text);
    }
    return texts;
}

void ComponentTest::ExpectErrorShowsExchange(const std::string& server, std::string_view reply)
{
    const std::string text = TakeErrorText();
    const auto requests = phone.TakeRequests();
    ASSERT_FALSE(requests.empty());
    const sim::Bytes& request = requests.back().frame;
    const std::string message = Quoted({request.begin() + sim::kMessageIdOffset, request.end()});
    EXPECT_TRUE(Contains(text, "\r\nServer: " + server + "\r\nRequest: 00,00,"));
    EXPECT_TRUE(Contains(text, message + "\r\nReply: 00,10,00,"));
    EXPECT_TRUE(text.ends_with(Quoted(sim::FromHex(reply)))) << text;
}

void ComponentTest::ExpectErrorWithoutExchange()
{
    const std::string text = TakeErrorText();
    EXPECT_TRUE(text.starts_with("Hardware test: ")) << text;
    EXPECT_FALSE(Contains(text, "Reply:"));
}
