#include "pj_hardwaretest_impl/selftest/selftestarrays.h"

#include "messages/selftest.h"

namespace
{

constexpr std::size_t kResultColumns = 2;
// An array of texts or objects has the size of a 32-bit number on a 32-bit host, but its elements are pointers.
constexpr USHORT kHoldsPointers = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD;

std::optional<LONG> Bound(decltype(&SafeArrayGetLBound) getBound, SAFEARRAY* array, UINT dimension)
{
    LONG bound = 0;
    return SUCCEEDED(getBound(array, dimension, &bound)) ? std::optional(bound) : std::nullopt;
}

// The array of a list, null where the list holds none; nothing where the argument is no list.
std::optional<SAFEARRAY*> ArrayOf(const VARIANT& ids)
{
    const VARIANT* list = Referenced(ids);
    if (list && list->vt == (VT_ARRAY | VT_I4))
        return list->parray;
    if (list && list->vt == (VT_BYREF | VT_ARRAY | VT_I4) && list->pparray)
        return *list->pparray;
    return std::nullopt;
}

} // namespace

CTestIdList::CTestIdList(const VARIANT& ids)
{
    const auto array = ArrayOf(ids);
    m_isList =
        array && (!*array || (SafeArrayGetElemsize(*array) == sizeof(LONG) && !((*array)->fFeatures & kHoldsPointers)));
    m_hasArray = m_isList && *array;
    if (!m_hasArray)
        return;

    m_upperBound = Bound(SafeArrayGetUBound, *array, 1);
    if (!m_upperBound)
        return;
    std::vector<LONG> indices;
    for (UINT dimension = 1; dimension <= SafeArrayGetDim(*array); ++dimension)
    {
        const auto lower = Bound(SafeArrayGetLBound, *array, dimension);
        if (!lower)
            return;
        indices.push_back(*lower);
    }
    for (LONGLONG index = indices.front(); index <= *m_upperBound; ++index)
    {
        indices.front() = static_cast<LONG>(index);
        if (FAILED(SafeArrayGetElement(*array, indices.data(), &m_numbers.emplace_back())))
        {
            m_numbers.pop_back();
            return;
        }
    }
    m_isWhole = true;
}

void CTestIdList::EnsureIsList() const
{
    EnsureHr(m_isList, SELFTEST_E_BAD_SELECTION);
}

bool CTestIdList::HasArray() const
{
    EnsureIsList();
    return m_hasArray;
}

void CTestIdList::EnsureNoIndexAbove(LONG highest) const
{
    if (!HasArray())
        return;
    EnsureHr(m_upperBound.has_value(), SELFTEST_E_BAD_SELECTION);
    EnsureHr(*m_upperBound <= highest, SELFTEST_E_OUT_OF_RANGE);
}

ByteVector CTestIdList::Ids() const
{
    ByteVector ids;
    if (!HasArray())
        return ids;
    EnsureHr(m_upperBound.has_value(), SELFTEST_E_BAD_SELECTION);
    for (const LONG id : m_numbers)
        ids.push_back(Fitted<BYTE>(id, SELFTEST_E_OUT_OF_RANGE));
    EnsureHr(m_isWhole, SELFTEST_E_BAD_SELECTION);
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
