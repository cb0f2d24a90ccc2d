#include "simulator/flashadapter/flashadapter.h"

namespace sim
{
namespace
{

AdapterLink* watcher = nullptr;

} // namespace

extern "C" __declspec(dllexport) AdapterLink* SimGetAdapterLink()
{
    return watcher;
}

FlashAdapter::FlashAdapter()
{
    watcher = this;
}

FlashAdapter::~FlashAdapter()
{
    watcher = nullptr;
}

DWORD FlashAdapter::Call(const char* call)
{
    const std::string& noted = m_calls.emplace_back(call);
    return !failingCall.empty() && noted.starts_with(failingCall) ? ERROR_GEN_FAILURE : ERROR_SUCCESS;
}

} // namespace sim
