#include "pj_common/communicationstream/streamlibrary.h"

#include "com/registry.h"
#include "messages/stream.h"
#include "pj_common/errors/checks.h"
#include "pj_common/errors/report.h"

#include <optional>
#include <vector>

namespace Rvt::Communication
{
namespace
{

constexpr char kCmnQlnKey[] = "Software\\Orvane\\RVT\\Communication API";
constexpr char kCmnQlnValue[] = "StreamsDll";
constexpr char kKDvKey[] = "SOFTWARE\\Orvane\\Merrow";
constexpr char kKDvValue[] = "InstPath";

constexpr WORD kOldestCmnQln = 4;
constexpr WORD kCmnQlnWithTimeStamps = 5;

std::optional<WORD> ProductMajorVersion(const std::string& path)
{
    DWORD unused = 0;
    std::vector<BYTE> block(GetFileVersionInfoSizeA(path.c_str(), &unused));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    if (block.empty() || !GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &size) || size < sizeof *fixed)
        return std::nullopt;
    return HIWORD(fixed->dwProductVersionMS);
}

} // namespace

std::string CStreamLibrary::Load(std::string folder, const char* fileName)
{
    const std::string path = folder + (folder.ends_with('\\') ? "" : "\\") + fileName;
    if (path.size() <= MAX_PATH)
        m_module.reset(LoadLibraryA(path.c_str()));
    if (!m_module)
        ThrowHr(ReportStreamError(m_log, STREAM_E_LOAD_FAILED));
    return path;
}

FARPROC CStreamLibrary::Resolve(const char* name) const
{
    const FARPROC entry = GetProcAddress(m_module.get(), name);
    if (!entry)
        ThrowHr(ReportStreamError(m_log, STREAM_E_ENTRY_MISSING, {name}));
    return entry;
}

template <class Function>
void CStreamLibrary::Resolve(Function*& entry, const char* name)
{
    entry = reinterpret_cast<Function*>(reinterpret_cast<void*>(Resolve(name)));
}

// A library that lacks any entry of its version is refused, also one that the component never calls.
void CStreamLibrary::ResolveCommonEntries()
{
    Resolve(QLNRegister, "QLNRegister");
    Resolve(QLNUnregister, "QLNUnregister");
    Resolve(QLNSend, "QLNSend");
    Resolve("QLNCancelSend");
    Resolve(QLNReceive, "QLNReceive");
    Resolve(QLNClearBuffer, "QLNClearBuffer");
    Resolve("QLNCancelReceive");
    Resolve(QLNDefineFilter, "QLNDefineFilter");
    Resolve("QLNEnableUserFilter");
    Resolve("QLNClearFilter");
    Resolve("QLNSubscribeEvents");
    Resolve("QLNUnSubscribeEvents");
    Resolve("QLNSetOnSentCallBack");
    Resolve("QLNReleaseCallBack");
    Resolve(QLNGetObjectID, "QLNGetObjectID");
    Resolve(QLNEnableObjectIDFilter, "QLNEnableObjectIDFilter");
    Resolve(QLNReleaseObjectID, "QLNReleaseObjectID");
    Resolve(QLNGetUTID, "QLNGetUTID");
    Resolve(QLNSetOnReceivedCallBack, "QLNSetOnReceivedCallBack");
}

void CStreamLibrary::ResolveVersion5Entries()
{
    Resolve("QLNGetRxMessageCount");
    Resolve("QLNEnableTimeStamp");
}

CCmnQlnDll::CCmnQlnDll(IDLogInterface* log) : CStreamLibrary(log)
{
    const CRegistryText folder = ReadMachineRegistry(kCmnQlnKey, kCmnQlnValue);
    if (!folder.keyFound)
        ThrowHr(ReportStreamError(log, STREAM_E_KEY_MISSING, {kCmnQlnKey}));
    if (folder.status != ERROR_SUCCESS)
        ThrowHr(ReportStreamError(log, STREAM_E_VALUE_MISSING, {kCmnQlnValue}));

    const auto version = ProductMajorVersion(Load(folder.text, "cmn_qln.dll"));
    if (!version)
        ThrowHr(ReportStreamError(log, STREAM_E_NO_VERSION));
    if (*version < kOldestCmnQln)
        ThrowHr(ReportStreamError(log, STREAM_E_TOO_OLD));

    ResolveCommonEntries();
    if (*version >= kCmnQlnWithTimeStamps)
        ResolveVersion5Entries();
}

CKDvDll::CKDvDll(IDLogInterface* log) : CStreamLibrary(log)
{
    const CRegistryText folder = ReadMachineRegistry(kKDvKey, kKDvValue);
    if (folder.status != ERROR_SUCCESS)
        ThrowHr(ReportStreamError(log, STREAM_E_INSTALL_PATH_MISSING, {folder.status, kKDvKey}));

    Load(folder.text, "k_dv.dll");
    ResolveCommonEntries();
    ResolveVersion5Entries();
    Resolve("QLNSetReservationKey");
}

CHeap::CHeap(DWORD size, IDLogInterface* log)
    : size(size), buffer(static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size)))
{
    if (buffer)
        return;
    const DWORD error = GetLastError();
    const auto reason = FormatMessageText(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0, {});
    ThrowHr(ReportStreamError(log, STREAM_E_NO_BUFFER, {reason.value_or(""), error}));
}

} // namespace Rvt::Communication
