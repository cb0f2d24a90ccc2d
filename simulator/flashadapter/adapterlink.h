// What joins the simulated kzp4wn32.dll to a program that watches it. The program exports a function that gives the
// link, so whatever it arranges holds for its own process only.
#pragma once

#include <windows.h>

namespace sim
{

class AdapterLink
{
public:
    // Asked each time the library is loaded.
    virtual bool HasLibrary() const = 0;
    virtual bool HasEntry(const char* name) const = 0;
    // Notes a call, as in "KZP4ControlVBAT(1, 0)", and gives its result.
    virtual DWORD Call(const char* call) = 0;

protected:
    ~AdapterLink() = default;
};

// The program's export; it gives null while nothing watches.
using GetAdapterLink = AdapterLink*();
constexpr char kGetAdapterLink[] = "SimGetAdapterLink";

} // namespace sim
