// Watches the simulated kzp4wn32.dll and makes it fail, in this process and for as long as it lives. Without one the
// library works and keeps no record. For one thread at a time.
#pragma once

#include "simulator/flashadapter/adapterlink.h"

#include <string>
#include <utility>
#include <vector>

namespace sim
{

class FlashAdapter final : public AdapterLink
{
public:
    FlashAdapter();
    FlashAdapter(const FlashAdapter&) = delete;
    ~FlashAdapter();

    // An address is written as "&handle" or "null"; the handle that the library gives is 77.
    std::vector<std::string> TakeCalls() { return std::exchange(m_calls, {}); }

    bool libraryIsMissing = false;
    std::string missingEntry;
    // The calls that begin with this text fail.
    std::string failingCall;

private:
    bool HasLibrary() const override { return !libraryIsMissing; }
    bool HasEntry(const char* name) const override { return name != missingEntry; }
    DWORD Call(const char* call) override;

    std::vector<std::string> m_calls;
};

} // namespace sim
