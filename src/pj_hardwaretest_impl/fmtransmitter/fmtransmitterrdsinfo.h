// The counters and the text of an RDS test, and the collection that they are handed out in.
#pragma once

#include "com/collection.h"
#include "pj_hardwaretest_impl/fmtransmitter/fmtransmitterresult.h"

// It has no log, so there is nothing to trace its getters to.
class CFmTransmitterRdsInfo : public CFmTransmitterResult, public CDualInterfaces<IFmTransmitterRdsInfo>
{
public:
    struct CValues
    {
        LONG synchronizationTime = 0;
        LONG synchronizationFailures = 0;
        LONG perfectBlocks = 0;
        LONG blocks2bitErrors = 0;
        LONG blocks5bitErrors = 0;
        LONG uncorrectableErrors = 0;
        std::string text;
    };

    CValues& Values() { return m_values; }

    STDMETHODIMP get_SynchronizationTime(LONG* value) override { return GetValue(value, m_values.synchronizationTime); }
    STDMETHODIMP get_SynchronizationFailures(LONG* value) override
    {
        return GetValue(value, m_values.synchronizationFailures);
    }
    STDMETHODIMP get_PerfectBlocks(LONG* value) override { return GetValue(value, m_values.perfectBlocks); }
    STDMETHODIMP get_Blocks2bitErrors(LONG* value) override { return GetValue(value, m_values.blocks2bitErrors); }
    STDMETHODIMP get_Blocks5bitErrors(LONG* value) override { return GetValue(value, m_values.blocks5bitErrors); }
    STDMETHODIMP get_UncorrectableErrors(LONG* value) override { return GetValue(value, m_values.uncorrectableErrors); }
    STDMETHODIMP get_Text(BSTR* text) override { return GetText(text, m_values.text); }

private:
    CValues m_values;
};

class CFmTransmitterRdsInfos : public CVivovorUzeFeatureLite<CFmTransmitterRdsInfos>,
                               public IInterfaceCollectionImpl<IFmTransmitterRdsInfos, IFmTransmitterRdsInfo>
{
public:
    // Not traced: the list is filled before a host can give it a log.
    void Add(IFmTransmitterRdsInfo* info) { m_items.emplace_back(info); }
};
