#include "pj_common/variantarray.h"

#include "com/automation.h"
#include "messages/frame.h"
#include "pj_common/errors/boundary.h"
#include "pj_common/errors/checks.h"

namespace
{

// Clients know a failure of OLE Automation here as the frame's unknown error, not by its own code.
void CheckHr(HRESULT hr)
{
    EnsureHr(SUCCEEDED(hr), FRAME_E_UNKNOWN_EXCEPTION);
}

CComVariant ElementAt(SAFEARRAY* array, LONG index, VARTYPE elementType)
{
    CComVariant element;
    CheckHr(SafeArrayGetElement(array, &index, elementType == VT_UI1 ? static_cast<void*>(&element.bVal) : &element));
    return element;
}

// A VARIANT element gives the byte that it holds, also as another number, a text or by reference. The bits of a
// pointer never pass for a byte: an object, a number above 255 or a text that is no such number is refused.
BYTE ByteOf(VARIANT& element)
{
    CComVariant converted;
    EnsureHr(SUCCEEDED(VariantChangeType(&converted, &element, VARIANT_NOVALUEPROP, VT_UI1)),
             FRAME_E_VARIANT_NOT_BYTES);
    return converted.bVal;
}

// Whether the array holds what the VARIANT names. Its elements are copied by the array's own size and kind, so a byte
// read out of an array of anything else would take the first byte of it, or overrun the byte that receives it.
bool HoldsElementsOf(SAFEARRAY* array, VARTYPE elementType)
{
    const UINT size = SafeArrayGetElemsize(array);
    if (elementType == VT_UI1)
        return size == sizeof(BYTE);
    return size == sizeof(VARIANT) && (array->fFeatures & FADF_VARIANT);
}

} // namespace

HRESULT CVariantArray::VariantToByteVector(const VARIANT& value, ByteVector& bytes, IDLogInterface* log)
{
    return CatchAsHResult(log, [&] {
        CComVariant copy;
        VariantCopyInd(&copy, const_cast<VARIANT*>(&value));
        const VARTYPE type = copy.vt & VT_TYPEMASK;
        EnsureHr(type != VT_EMPTY, FRAME_E_VARIANT_EMPTY);
        EnsureHr(copy.vt & VT_ARRAY, FRAME_E_VARIANT_NOT_ARRAY);
        EnsureHr(type == VT_UI1 || type == VT_VARIANT, FRAME_E_VARIANT_NOT_BYTES);
        const UINT dimensions = SafeArrayGetDim(copy.parray);
        EnsureHr(type == VT_UI1 ? dimensions == 1 : dimensions <= 1, FRAME_E_VARIANT_DIMENSIONS);
        EnsureHr(!copy.parray || HoldsElementsOf(copy.parray, type), FRAME_E_VARIANT_NOT_BYTES);

        LONG first = 0, last = 0;
        CheckHr(SafeArrayGetUBound(copy.parray, 1, &last));
        CheckHr(SafeArrayGetLBound(copy.parray, 1, &first));
        bytes.clear();
        if (type == VT_VARIANT)
            EnsureHr((ElementAt(copy.parray, first, type).vt & VT_TYPEMASK) == VT_UI1, FRAME_E_VARIANT_NOT_BYTES);
        for (LONGLONG index = first; index <= last; ++index)
        {
            CComVariant element = ElementAt(copy.parray, static_cast<LONG>(index), type);
            bytes.push_back(type == VT_UI1 ? element.bVal : ByteOf(element));
        }
    });
}
