// A client's number for an unsigned field of a request, refused before the request is built.
#pragma once

#include "pj_common/diagnostics/logger.h"

#include <cstdint>
#include <string>

// Fails, with the message layer's own code and text, when `value` does not fit an unsigned field of `bits` bits. The
// encoder takes a field's value as 32 bits, so its text would name -1 as 4294967295, a number that no operator gave;
// this one names the number as the field would get it, and `what` says whose number it is.
void RequireUnsignedField(IDLogInterface* log, const std::string& what, std::int64_t value, int bits);
