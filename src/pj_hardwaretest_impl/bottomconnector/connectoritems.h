// Connector items and their collections, in which a client names tests and gets their results. The two generations
// differ only in their interfaces and in what they write to the log.
#pragma once

#include "com/collection.h"
#include "idl/bottomconnector.h"
#include "messages/bottomconnector.h"
#include "pj_common/feature.h"
#include "pj_hardwaretest_impl/bottomconnector/connectortests.h"

class CConnectorItem : public CResultObject
{
public:
    static constexpr LONG kNotSet = -1;

    void SetTestIdAndResult(LONG testId, LONG testResult) { m_values = {testId, testResult}; }

protected:
    // A value that was never set is reported without a log record.
    void HandOut(LONG value, LONG* out, HRESULT notSet) const;

    Connector::TestResult m_values{kNotSet, kNotSet};
};

class CBottomConnectorItem : public CConnectorItem, public CDualInterfaces<IBottomConnectorItem>
{
public:
    STDMETHODIMP get_TestId(LONG* testId) override;
    STDMETHODIMP get_TestResult(LONG* testResult) override;
};

class CBottomConnectorItem2 : public CConnectorItem, public CDualInterfaces<IBottomConnectorItem2>
{
public:
    STDMETHODIMP get_TestId(LONG* testId) override;
    STDMETHODIMP get_TestResult(LONG* testResult) override;
};

template <class Self, class ICollection, class ItemClass, class IItem>
class CConnectorItems : public CVivovorUzeFeatureLite<Self>, public IInterfaceCollectionImpl<ICollection, IItem>
{
public:
    STDMETHODIMP Clear() override
    {
        return this->Boundary(Self::kClearName, [&] { this->m_items.clear(); });
    }

    STDMETHODIMP Add(LONG testId, LONG testResult) override
    {
        return this->Boundary(Self::kAddName, [&] {
            EnsureHr(testId != ItemClass::kNotSet, CONNECTOR_E_BAD_TEST_ID);
            EnsureHr(testResult != ItemClass::kNotSet, CONNECTOR_E_NO_RESULT);
            const auto item = CreateResultObject<ItemClass>(*this);
            item->SetTestIdAndResult(testId, testResult);
            this->m_items.emplace_back(item.Get());
        });
    }

    void Append(const Connector::TestResults& results)
    {
        for (const auto& [id, code] : results)
            ThrowIfFailed(Add(id, code));
    }
};

class CBottomConnectorItems
    : public CConnectorItems<CBottomConnectorItems, IBottomConnectorItems, CBottomConnectorItem, IBottomConnectorItem>
{
public:
    static constexpr char kAddName[] = "CBottomConnectorItems::Add";
    static constexpr char kClearName[] = "CBottomConnectorItems::Clear";
};

class CBottomConnectorItems2 : public CConnectorItems<CBottomConnectorItems2, IBottomConnectorItems2,
                                                      CBottomConnectorItem2, IBottomConnectorItem2>
{
public:
    static constexpr char kAddName[] = "CBottomConnectorItems2::Add";
    static constexpr char kClearName[] = "CBottomConnectorItems2::Clear";
};

// Reads the test ids of a client's collection through its interface, since the collection need not be one of ours.
template <class ICollection, class IItem>
class CTestIdReader
{
public:
    explicit CTestIdReader(ICollection& tests) : m_tests(tests) { ThrowIfFailed(tests.get_Count(&m_count)); }

    bool IsEmpty() const { return m_count == 0; }

    // `select` returns whether it knows the id; the first id that it does not know ends the call.
    void SelectEach(const auto& select) const
    {
        for (LONG index = 0; index < m_count; ++index)
        {
            CComPtr<IItem> item;
            ThrowIfFailed(m_tests.get_Item(index + 1, item.Out()));
            LONG id = CConnectorItem::kNotSet;
            ThrowIfFailed(ThrowIfNoInterface(item)->get_TestId(&id));
            EnsureHr(select(id), CONNECTOR_E_BAD_TEST_ID);
        }
    }

private:
    ICollection& m_tests;
    LONG m_count = 0;
};
