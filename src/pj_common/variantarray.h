// Conversions of automation values.
#pragma once

#include "pj_common/communicationstream/message.h"

#include <ole2.h>

struct CVariantArray
{
    // Takes an array of bytes, or of VARIANTs whose first element is a byte, by value or by reference. Each VARIANT
    // element is taken for the number that it holds, which must fit a byte. A failure is reported before it is
    // returned.
    static HRESULT VariantToByteVector(const VARIANT& value, ByteVector& bytes, IDLogInterface* log);
};
