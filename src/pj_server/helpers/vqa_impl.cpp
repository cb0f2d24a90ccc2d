#include "pj_server/helpers/vqa_impl.h"

#include "com/handles.h"
#include "com/module.h"
#include "com/registry.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>

namespace Rvt::ServerApi
{
namespace
{

constexpr char kMessageDll[] = "pj_server_msg.dll";
constexpr char kRegistryKey[] = "Software\\Orvane\\RVT\\RVT Server API";
constexpr char kRegistryValue[] = "Message DLL";

HMODULE LoadAsData(const std::string& path)
{
    return path.size() < MAX_PATH ? LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
}

std::string Describe(HRESULT hr, const CInserts& inserts)
{
    const CModuleHandle texts(LoadMessageDll());
    if (!texts)
        return "No error description available";
    return FormatMessageText(FORMAT_MESSAGE_FROM_HMODULE, texts.get(), hr, 0, inserts)
        .value_or("Unable to format error description");
}

} // namespace

std::string CName::Text() const
{
    if (!m_owner)
        return m_member;
    const std::unique_ptr<char, CFreeWith<&std::free>> owner(
        abi::__cxa_demangle(m_owner->name(), nullptr, nullptr, nullptr));
    return std::string(owner ? owner.get() : m_owner->name()) + "::" + m_member + m_suffix;
}

HMODULE LoadMessageDll()
{
    if (const HMODULE beside = LoadAsData(CComModule::Folder() + kMessageDll))
        return beside;
    if (const HMODULE searched = LoadAsData(kMessageDll))
        return searched;
    const CRegistryText path = ReadMachineRegistry(kRegistryKey, kRegistryValue, KEY_QUERY_VALUE);
    return path.status == ERROR_SUCCESS && path.type == REG_SZ ? LoadAsData(path.text) : nullptr;
}

void ThrowError(const CErrorSite& site, const CInserts& inserts)
{
    throw CException(std::string(site.source) + "(" + std::to_string(site.line) + ") : Error: ", site.hr,
                     Describe(site.hr, inserts));
}

std::string HexInsert(std::uint32_t value)
{
    char text[sizeof "0x12345678"];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

void CheckIndex(std::size_t index, std::size_t count, const CName& name)
{
    if (count == 0)
        ThrowError(Errors::kEmptyList, {name.Text(), index});
    if (index >= count)
        ThrowError(Errors::kBadIndex, {name.Text(), index, count - 1});
}

void CheckPresent(bool present, const CName& name)
{
    if (!present)
        ThrowError(Errors::kNotPresent, {name.Text()});
}

MessageBytes CBaseImpl::GetData()
{
    return MessageBytes(m_rawData);
}

void CBaseImpl::SetData(const ByteVector&)
{
    ThrowError(Errors::kNotDecodable);
}

bool CBaseImpl::IsMessage(const ByteVector& bytes)
{
    try
    {
        SetData(bytes);
        return true;
    }
    catch (const CException& error)
    {
        const HRESULT hr = error.GetHr();
        return hr != SERVER_E_NOT_DECODABLE && hr != SERVER_E_FRAME_TOO_SHORT && hr != SERVER_E_WRONG_RESOURCE &&
               hr != SERVER_E_WRONG_MESSAGE_ID && hr != SERVER_E_WRONG_SUB_MESSAGE_ID;
    }
}

void CBaseImpl::SetRawData(const ByteVector& bytes)
{
    m_rawData.insert(m_rawData.end(), bytes.begin(), bytes.end());
}

} // namespace Rvt::ServerApi
