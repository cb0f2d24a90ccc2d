// What joins the simulated stream libraries, which are DLLs, to the simulated phone in the host's program.
#pragma once

#include <unknwn.h>

namespace sim
{

constexpr HRESULT kLibraryOk = 0x04000000;
constexpr HRESULT kLibraryRefused = static_cast<HRESULT>(0x84000101);
constexpr HRESULT kTimeout = static_cast<HRESULT>(0x84000102);

// One client of a stream library.
class LineListener
{
public:
    virtual const wchar_t* Client() const = 0;
    virtual const char* Library() const = 0;
    // Offers a frame from the phone; it must not call back into the line, except for BeginDelivery.
    virtual void OnFrame(const BYTE* frame, DWORD size, DWORD a, DWORD b) = 0;

protected:
    ~LineListener() = default;
};

class Line
{
public:
    // Counts a call of an entry point, and gives the failure that it is to have, if any.
    virtual HRESULT EnterLibrary(const char* entry) = 0;
    // Gives the client's object id.
    virtual BYTE Attach(LineListener& listener) = 0;
    virtual void Detach(LineListener& listener) = 0;
    // The phone has answered when this returns.
    virtual void Transmit(LineListener& from, const BYTE* frame, DWORD size, DWORD type, DWORD timeout) = 0;
    virtual void NoteWait(DWORD timeout) = 0;
    // From when a frame is queued for a callback until that callback has returned.
    virtual void BeginDelivery() = 0;
    virtual void EndDelivery() = 0;

protected:
    ~Line() = default;
};

// Offered by every object that a simulated stream library can register on.
struct ILineSource : IUnknown
{
    // Null when the object is not meant for that library.
    virtual Line* GetLine(const char* library) = 0;
};

constexpr IID IID_ILineSource = {0x6121c7cc, 0x2322, 0x48cf, {0xb3, 0xf3, 0x51, 0xc7, 0x5e, 0xc2, 0x4c, 0x98}};

} // namespace sim
