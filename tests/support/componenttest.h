// The fixture of every test that talks to the simulated host and phone.
#pragma once

#include "simulator/host/host.h"

#include <gtest/gtest.h>

// An HRESULT that compares with a plain number and prints in hex.
struct Hr
{
    Hr(std::integral auto code) : code(static_cast<DWORD>(code)) {}
    bool operator==(const Hr&) const = default;
    DWORD code;
};

void PrintTo(const Hr& hr, std::ostream* out);

#define EXPECT_HR(call, code) EXPECT_EQ(Hr(call), Hr(code))
#define ASSERT_HR(call, code) ASSERT_EQ(Hr(call), Hr(code))

using Texts = std::vector<std::string>;

// Takes the description of the thread's COM error information; empty when there is none.
std::string TakeErrorText();

// The text of one of the system's own codes: the system's, without its line end, or where it has none the fallback.
std::string SystemText(HRESULT hr);

// For EXPECT_TRUE, with a message that shows the text.
testing::AssertionResult Contains(const std::string& text, const std::string& part);

// Calls a method whose only argument is its result, and expects S_OK.
template <class I, class Base, class Value>
Value Get(const CComPtr<I>& object, HRESULT (STDMETHODCALLTYPE Base::*method)(Value*))
{
    Value value{};
    EXPECT_HR((object.Get()->*method)(&value), S_OK);
    return value;
}

// Expects these dual interfaces, known to the type library and with error information; the first answers for IDispatch.
void ExpectDualInterfaces(IUnknown* object, const std::vector<IID>& interfaces);
void ExpectConnectionPoint(IUnknown* object, REFIID events);

// The phone is strict. The test fails on a request that was not expected, an expected one that never came, and
// anything that is left alive at its end: a module lock, a host reference, a sink, a subscription at the host or a
// stream registration.
class ComponentTest : public testing::Test
{
protected:
    ComponentTest();
    ~ComponentTest() override;

    template <class I>
    CComPtr<I> CreateUnwired(REFCLSID clsid)
    {
        CComPtr<I> object;
        EXPECT_HR(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(I), reinterpret_cast<void**>(object.Out())),
            S_OK);
        return object;
    }

    // Each takes the whole log so far, and gives one view of it.
    // The functions that were entered, without those of the stream and the connection client.
    Texts TakeTraces();
    // The codes of the error records.
    std::vector<Hr> TakeLoggedErrors();
    // Their texts.
    Texts TakeLoggedErrorTexts();

    // Expects the error information to show the last request with this reply (from the message id on), or no exchange.
    void ExpectErrorShowsExchange(const std::string& server, std::string_view reply);
    void ExpectErrorWithoutExchange();

    sim::Host host;
    sim::Phone& phone = host.phone;
};
