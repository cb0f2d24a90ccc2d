// Calls through IDispatch as a script engine makes them: by name, every variable passed by reference.
#pragma once

#include "com/automation.h"
#include "com/pointers.h"

#include <string>
#include <vector>

// What a script sees of a call: the code that it fails with (the method's own, from the exception information, where
// the call raised one) and the text that comes with it.
struct ScriptOutcome
{
    HRESULT hr;
    std::string text;
};

// An argument that refers to a script's variable.
VARIANT RefTo(VARIANT& variable);

// Calls `name` on the object's interface `iid`; the arguments are in the order of the method's parameters, each passed
// as it is. A property is put through its named argument.
ScriptOutcome InvokeByName(IUnknown* object, REFIID iid, const std::wstring& name, WORD flags,
                           std::vector<VARIANT> arguments, VARIANT* result = nullptr);
