// What a client finds in the thread's COM error information when a call into the component returns: the text of the
// failure that the call reported and returns, or nothing. A text that a call reported and then passed over, or one
// left from an earlier call, would tell the operator of another failure than the one at hand.
#pragma once

#include <windows.h>

#include <oleauto.h>

// Says that the thread's error information now holds the text of this code.
void NoteErrorInfoReported(HRESULT hr) noexcept;

// One for each call that a client makes into the component. Of calls within calls, the outermost one decides.
class CClientCallScope
{
public:
    enum class Nesting
    {
        Counted,
        // For IDispatch::Invoke, whose method is the client's call: the system's dispatch copies whatever error
        // information the thread holds into the exception information, so the method's own scope must decide.
        // Where the client gave no exception information, the system's dispatch reports the method's failure as an
        // exception whose text stays in the thread's error information.
        LeavesTheMethodOutermost,
        LeavesTheMethodOutermostAndItsText,
    };

    explicit CClientCallScope(Nesting nesting = Nesting::Counted) noexcept;
    ~CClientCallScope();
    CClientCallScope(const CClientCallScope&) = delete;
    CClientCallScope& operator=(const CClientCallScope&) = delete;

    // The call's result. The error information stays only when it is the text of this very failure.
    HRESULT Return(HRESULT hr) noexcept;

private:
    bool m_outermost;
    bool m_counted;
    bool m_keepsException;
};

template <class Call>
HRESULT ClientCall(Call&& call) noexcept(noexcept(call()))
{
    CClientCallScope scope;
    return scope.Return(call());
}

template <class Call>
HRESULT DispatchCall(const EXCEPINFO* exception, Call&& call) noexcept(noexcept(call()))
{
    using enum CClientCallScope::Nesting;
    CClientCallScope scope(exception ? LeavesTheMethodOutermost : LeavesTheMethodOutermostAndItsText);
    return scope.Return(call());
}

// For work that a client did not ask for (an event of the host, a last release), and for a client's event handler:
// whatever it reports, the thread's error information is afterwards what it was before. A call that a handler makes
// into the component is a client's call of its own, with its own text, also inside the call that fires the event.
class CErrorInfoKeeper
{
public:
    CErrorInfoKeeper() noexcept;
    ~CErrorInfoKeeper();
    CErrorInfoKeeper(const CErrorInfoKeeper&) = delete;
    CErrorInfoKeeper& operator=(const CErrorInfoKeeper&) = delete;

private:
    IErrorInfo* m_info = nullptr;
    HRESULT m_report;
    bool m_hasReport;
    unsigned m_depth;
};
