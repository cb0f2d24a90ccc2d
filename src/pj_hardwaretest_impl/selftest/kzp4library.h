// The flash adapter's library, from the Windows system folder. It stays loaded for as long as this object lives.
#pragma once

#include "com/handles.h"

class CKzp4Library
{
public:
    static constexpr char kFileName[] = "kzp4wn32.dll";
    static constexpr DWORD kOk = 0;

    // Whether the library is loaded now.
    bool Load();

    // Each gives the library's result, or ERROR_PROC_NOT_FOUND when the library lacks the entry point.
    DWORD Initialise(LONG port, LONG mode);
    DWORD ControlVBAT(LONG value) const;
    DWORD Uninitialise();
    // Whether a session was opened and not yet closed, also by an initialisation that failed halfway.
    bool IsOpen() const { return m_open; }

private:
    CModuleHandle m_module;
    DWORD m_handle = 0;
    bool m_open = false;
    DWORD(WINAPI* m_initialise)(DWORD* handle, LONG port, LONG mode) = nullptr;
    DWORD(WINAPI* m_controlVbat)(LONG value, LONG reserved) = nullptr;
    DWORD(WINAPI* m_uninitialise)(DWORD handle) = nullptr;
};
