// Dual interfaces: IDispatch through the registered type library, and the interface map of an automation object.
#pragma once

#include "com/callerrorinfo.h"
#include "com/handles.h"
#include "com/pointers.h"

// The type information of one interface, loaded on first use.
class CComTypeInfoHolder
{
public:
    explicit CComTypeInfoHolder(REFIID iid) : m_iid(iid) {}

    HRESULT GetTypeInfo(UINT index, ITypeInfo** info);
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids);
    HRESULT Invoke(IDispatch* object, DISPID id, WORD flags, DISPPARAMS* arguments, VARIANT* result,
                   EXCEPINFO* exception, UINT* badArgument);

private:
    const IID m_iid;
    CComCriticalSection m_lock;
    CComPtr<ITypeInfo> m_info;
};

template <class I>
class IDispatchImpl : public I
{
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        return ClientCall([&] {
            if (!count)
                return E_POINTER;
            *count = 1;
            return S_OK;
        });
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override
    {
        return ClientCall([&] { return s_type.GetTypeInfo(index, info); });
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return ClientCall([&] { return s_type.GetIDsOfNames(names, count, ids); });
    }
    // The method decides what text stays, and the system's dispatch takes the text of its failure into the
    // exception information.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* arguments, VARIANT* result,
                        EXCEPINFO* exception, UINT* badArgument) override
    {
        return DispatchCall(exception,
                            [&] { return s_type.Invoke(this, id, flags, arguments, result, exception, badArgument); });
    }

private:
    static inline CComTypeInfoHolder s_type{__uuidof(I)};
};

// The dual interfaces of a class. The first one also answers for IDispatch; all of them support error information.
template <class Default, class... Others>
class CDualInterfaces : public IDispatchImpl<Default>, public IDispatchImpl<Others>..., public ISupportErrorInfo
{
public:
    template <class I>
    I* Interface()
    {
        return static_cast<IDispatchImpl<I>*>(this);
    }

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override { return FindDual(iid) ? S_OK : S_FALSE; }

protected:
    IUnknown* FindInterface(REFIID iid)
    {
        if (iid == IID_IDispatch)
            return Interface<Default>();
        if (iid == IID_ISupportErrorInfo)
            return static_cast<ISupportErrorInfo*>(this);
        return FindDual(iid);
    }

private:
    IUnknown* FindDual(REFIID iid)
    {
        IUnknown* found = iid == __uuidof(Default) ? Interface<Default>() : nullptr;
        ((found = iid == __uuidof(Others) ? Interface<Others>() : found), ...);
        return found;
    }
};
