// A client's number for a field of a request, refused as the message layer's encoder refuses it.
#pragma once

#include "pj_common/diagnostics/logger.h"
#include "pj_common/errors/checks.h"

#include <string>

// For Fitted, where a method has no code of its own for the argument and the phone's message names the field: fails
// with the message layer's own code and text. The encoder takes an unsigned field's value as 32 bits, so its text
// would name -1 as 4294967295, and it names only the number that a field got: a number that no operator gave. This
// names the number as the field would get it, and `what` says whose number it is and how it became that one.
class CEncoderRefusal : public CFieldRefusal
{
public:
    CEncoderRefusal(IDLogInterface* log, std::string what) : m_log(log), m_what(std::move(what)) {}

    [[noreturn]] void Refuse(std::int64_t value, int bits, bool isSigned, const CLocation& where) const override;

private:
    IDLogInterface* m_log;
    std::string m_what;
};
