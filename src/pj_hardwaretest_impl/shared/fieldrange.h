// A client's number for a field of a request, refused before the request is built.
#pragma once

#include "pj_common/diagnostics/logger.h"

#include <cstdint>
#include <string>

// Fail, with the message layer's own code and text, when `value` does not fit a field of `bits` bits. The encoder
// takes an unsigned field's value as 32 bits, so its text would name -1 as 4294967295, and it names only the number
// that a field got: a number that no operator gave. These name the number as the field would get it, and `what`
// says whose number it is and how it became that one.
void RequireUnsignedField(IDLogInterface* log, const std::string& what, std::int64_t value, int bits);
void RequireSignedField(IDLogInterface* log, const std::string& what, std::int64_t value, int bits);
