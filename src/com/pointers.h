// Owners of COM references.
#pragma once

#include <ole2.h>

#include <concepts>
#include <utility>

template <class I>
class CComPtr
{
public:
    CComPtr() = default;
    CComPtr(I* pointer) : m_pointer(pointer)
    {
        if (m_pointer)
            m_pointer->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.m_pointer) {}
    CComPtr(CComPtr&& other) noexcept : m_pointer(other.Detach()) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(CComPtr other) noexcept
    {
        std::swap(m_pointer, other.m_pointer);
        return *this;
    }

    I* Get() const { return m_pointer; }
    I* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

    // The address for an out argument; what was held is released first.
    I** Out()
    {
        Release();
        return &m_pointer;
    }

    void Release()
    {
        if (I* pointer = Detach())
            pointer->Release();
    }

    // Takes over a reference that the caller holds.
    void Attach(I* pointer) { *Out() = pointer; }
    [[nodiscard]] I* Detach() { return std::exchange(m_pointer, nullptr); }

    // Hands a new reference to an out argument.
    HRESULT CopyTo(I** out) const
    {
        if (!out)
            return E_POINTER;
        *out = CComPtr(*this).Detach();
        return S_OK;
    }

    // Empty when the object lacks the interface, or when there is no object.
    template <class Other>
    CComPtr<Other> Query() const
    {
        CComPtr<Other> other;
        void* found = nullptr;
        if (m_pointer && m_pointer->QueryInterface(__uuidof(Other), &found) == S_OK)
            other.Attach(static_cast<Other*>(found));
        return other;
    }

private:
    I* m_pointer = nullptr;
};
