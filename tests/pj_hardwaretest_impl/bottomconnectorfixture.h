// What the tests of the bottom connector share: the object, and collections as plain lists.
#pragma once

#include "idl/bottomconnector.h"
#include "tests/support/componenttest.h"

class ConnectorFixture : public ComponentTest
{
protected:
    using Ids = std::vector<LONG>;
    using Results = std::vector<std::pair<LONG, LONG>>;

    static constexpr char kApeServer[] = "Application-processor test server";
    static constexpr char kModemServer[] = "Modem test server";

    ConnectorFixture() { host.TakeLog(); }

    CComPtr<IBottomConnectorItems> Tests(const Ids& ids)
    {
        return Filled(oneCall, &IBottomConnectorTest::CreateConnectorItems, ids);
    }

    CComPtr<IBottomConnectorItems2> Tests2(const Ids& ids)
    {
        return Filled(twoPhase, &IBottomConnectorTest2::CreateConnectorItems2, ids);
    }

    template <class Item, class Items>
    static Results Read(const CComPtr<Items>& items)
    {
        Results results;
        for (LONG index = 1; items && index <= Get(items, &Items::get_Count); ++index)
        {
            CComPtr<Item> item;
            EXPECT_HR(items->get_Item(index, item.Out()), S_OK);
            results.emplace_back(Get(item, &Item::get_TestId), Get(item, &Item::get_TestResult));
        }
        return results;
    }

    void ChangeProduct(VARIANT_BOOL cmx, VARIANT_BOOL sos)
    {
        host.SetTestFlags(cmx, sos);
        host.ChangeProduct();
    }

    // Takes the whole log so far.
    Texts TakeLoggedTexts()
    {
        Texts texts;
        for (const sim::LogRecord& record : host.TakeLog())
        {
            if (record.kind == sim::LogRecord::kText && record.level == 3)
                texts.push_back(record.text);
        }
        return texts;
    }

    CComPtr<IBottomConnectorTest> oneCall = host.Create<IBottomConnectorTest>(CLSID_BottomConnectorTest);
    CComPtr<IBottomConnectorTest2> twoPhase = oneCall.Query<IBottomConnectorTest2>();
    CComPtr<IBottomConnectorTest3> usb = oneCall.Query<IBottomConnectorTest3>();

private:
    template <class Test, class Items>
    static CComPtr<Items> Filled(const CComPtr<Test>& test, HRESULT (STDMETHODCALLTYPE Test::*create)(Items**),
                                 const Ids& ids)
    {
        CComPtr<Items> items;
        items.Attach(Get(test, create));
        for (const LONG id : ids)
            EXPECT_HR(items->Add(id, 0), S_OK);
        return items;
    }
};
