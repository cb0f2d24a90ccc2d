// The arrays in which clients list tests and get ids, names, details and results.
#pragma once

#include "com/automation.h"
#include "pj_hardwaretest_impl/selftest/selftestmessages.h"

// A client's list of test ids: the first dimension of a VT_I4 array. What it refuses is reported at the boundary.
class CTestIdList
{
public:
    explicit CTestIdList(const VARIANT& ids);

    // Without an array the list is empty.
    bool HasArray() const { return m_array != nullptr; }
    void EnsureNoIndexAbove(LONG highest) const;
    ByteVector Ids() const;

private:
    SAFEARRAY* m_array;
};

CComVariant NumberList(std::span<const BYTE> numbers);
CComVariant NameList(const SelfTestMessages::Names& names);
// A row for each result: (row, 0) is the test id and (row, 1) the result.
CComVariant ResultTable(const SelfTestMessages::Results& results);
