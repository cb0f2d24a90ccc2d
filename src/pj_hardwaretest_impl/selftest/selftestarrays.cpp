#include "pj_hardwaretest_impl/selftest/selftestarrays.h"

#include "messages/selftest.h"

namespace
{

constexpr std::size_t kResultColumns = 2;
// An array of texts or objects has the size of a 32-bit number on a 32-bit host, but its elements are pointers.
constexpr USHORT kHoldsPointers = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD;

LONG Bound(decltype(&SafeArrayGetLBound) getBound, SAFEARRAY* array, UINT dimension)
{
    LONG bound = 0;
    EnsureHr(SUCCEEDED(getBound(array, dimension, &bound)), SELFTEST_E_BAD_SELECTION);
    return bound;
}

} // namespace

CTestIdList::CTestIdList(const VARIANT& ids) : m_array(ids.parray)
{
    EnsureHr(ids.vt == (VT_ARRAY | VT_I4), SELFTEST_E_BAD_SELECTION);
    EnsureHr(!m_array || SafeArrayGetElemsize(m_array) == sizeof(LONG), SELFTEST_E_BAD_SELECTION);
    EnsureHr(!m_array || !(m_array->fFeatures & kHoldsPointers), SELFTEST_E_BAD_SELECTION);
}

void CTestIdList::EnsureNoIndexAbove(LONG highest) const
{
    EnsureHr(!m_array || Bound(SafeArrayGetUBound, m_array, 1) <= highest, SELFTEST_E_OUT_OF_RANGE);
}

ByteVector CTestIdList::Ids() const
{
    ByteVector ids;
    if (!m_array)
        return ids;

    const LONG last = Bound(SafeArrayGetUBound, m_array, 1);
    std::vector<LONG> indices;
    for (UINT dimension = 1; dimension <= SafeArrayGetDim(m_array); ++dimension)
        indices.push_back(Bound(SafeArrayGetLBound, m_array, dimension));
    for (LONGLONG index = indices.front(); index <= last; ++index)
    {
        indices.front() = static_cast<LONG>(index);
        LONG id = 0;
        EnsureHr(SUCCEEDED(SafeArrayGetElement(m_array, indices.data(), &id)), SELFTEST_E_BAD_SELECTION);
        ids.push_back(Fitted<BYTE>(id, SELFTEST_E_OUT_OF_RANGE));
    }
    EnsureHr(ids.size() <= SelfTestMessages::kMostListedTests, SELFTEST_E_BAD_SELECTION);
    return ids;
}

CComVariant NumberList(std::span<const BYTE> numbers)
{
    CComSafeArray list(VT_I4, {numbers.size()});
    std::ranges::copy(numbers, list.Elements<LONG>().begin());
    return CComVariant(std::move(list));
}

CComVariant NameList(const SelfTestMessages::Names& names)
{
    CComSafeArray list(VT_BSTR, {names.size()});
    std::ranges::transform(names, list.Elements<BSTR>().begin(),
                           [](const std::string& name) { return CComBSTR(name).Detach(); });
    return CComVariant(std::move(list));
}

CComVariant ResultTable(const SelfTestMessages::Results& results)
{
    using SelfTestMessages::CResult;
    CComSafeArray table(VT_I4, {results.size(), kResultColumns});
    const auto secondColumn = std::ranges::transform(results, table.Elements<LONG>().begin(), &CResult::id).out;
    std::ranges::transform(results, secondColumn, &CResult::result);
    return CComVariant(std::move(table));
}
