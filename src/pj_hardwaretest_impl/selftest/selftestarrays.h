// The arrays in which clients list tests and get ids, names, details and results.
#pragma once

#include "com/automation.h"
#include "pj_hardwaretest_impl/selftest/selftestmessages.h"

#include <optional>
#include <vector>

// A client's list of test ids: the first dimension of a VT_I4 array, passed as it is, or by reference to the variable
// that holds it or to the array, as VB passes an array variable. What the list holds is read when it is taken, before
// the call writes anything, since the reference may lead to the very variable that takes the result. What it refuses
// is reported at the boundary, when the call asks.
class CTestIdList
{
public:
    explicit CTestIdList(const VARIANT& ids);

    void EnsureIsList() const;
    // Without an array the list is empty.
    bool HasArray() const;
    void EnsureNoIndexAbove(LONG highest) const;
    ByteVector Ids() const;

private:
    bool m_isList = false;
    bool m_hasArray = false;
    std::optional<LONG> m_upperBound;
    std::vector<LONG> m_numbers; // in index order, up to the first that could not be read
    bool m_isWhole = false;      // every element was read
};

CComVariant NumberList(std::span<const BYTE> numbers);
CComVariant NameList(const SelfTestMessages::Names& names);
// A row for each result: (row, 0) is the test id and (row, 1) the result.
CComVariant ResultTable(const SelfTestMessages::Results& results);
