// The SIM card: its status and type from the Sim server, and its presence and the dual-SIM status from a test server.
#pragma once

#include "idl/simstatus.h"
#include "pj_common/feature.h"
#include "pj_productinformation_clientimpl/pj_productdetectionclient.h"

#include <atomic>

namespace Rvt::ServerApi::Sim::StatusResp
{
class CCardStatus;
}

class CSimStatus : public CVivovorUzeFeature<CSimStatus>,
                   public CDualInterfaces<ISimStatus, ISimStatus2, ISimStatus3, ISimStatus4>,
                   public IConnectionPointContainerImpl<ISimStatusEvents>,
                   public CProductDetectionClientImpl
{
public:
    CSimStatus() : CProductDetectionClientImpl(static_cast<CFeature&>(*this)) {}

    STDMETHODIMP GetSimStatus(LONG* status) override;
    STDMETHODIMP GetSimCardType(LONG* cardType) override;
    STDMETHODIMP IsSimInserted(LONG firstSelector, LONG secondSelector, VARIANT_BOOL* inserted) override;
    STDMETHODIMP GetDualSimStatus(LONG firstSelector, LONG secondSelector, LONG* dualStatus) override;
    STDMETHODIMP GetDualSimStatus2(LONG firstSelector, LONG secondSelector, LONG* dualStatus) override;
    STDMETHODIMP put_ServerType(LONG type) override;
    STDMETHODIMP get_ServerType(LONG* type) override;

private:
    // A client may store any number; those that are not named here select the modem.
    enum ServerType : LONG
    {
        kNotChosen = 1,
        kModem = 2,
        kApe = 3,
    };

    // Whether a dual-SIM status other than 0 is a result although it comes with the failure status 0x40.
    enum class Status40
    {
        IsAnError,
        MayHaveResult,
    };

    // The client's two numbers, as given.
    struct CSelectors
    {
        LONG first, second;
    };

    // Each goes to the phone as a byte, so a client's number that does not fit one is refused before anything is sent.
    // The paths take them only once they have checked their result pointer, which a caller hears of first.
    struct CSelectorBytes
    {
        explicit CSelectorBytes(CSelectors selectors);

        BYTE first, second;
    };

    struct CTestServer;

    void InitializeFeature() override { GetProductDetection(); }

    CExchange SimStatusMsgIo(Rvt::ServerApi::Sim::StatusResp::CCardStatus& response);

    bool UsesApeServer();
    HRESULT ReadRvtApiConfiguration(LONG& serverType);
    bool UsesOldSubBlockLayout();

    HRESULT IsCmxSimInserted(CSelectors selectors, VARIANT_BOOL* inserted);
    HRESULT IsApeSimInserted(CSelectors selectors, VARIANT_BOOL* inserted);
    HRESULT GetDualSimStatusOnChosenPath(CSelectors selectors, Status40 status40, LONG* dualStatus);

    void QueryInserted(const CTestServer& server, CSelectorBytes selectors, VARIANT_BOOL& inserted);
    void QueryDualStatus(const CTestServer& server, CSelectorBytes selectors, Status40 status40, LONG& dualStatus);
    CExchange ExchangeSimTest(const CTestServer& server, CSelectorBytes selectors, BYTE query);
    void ReadResults(const CExchange& reply, BYTE subBlockId, const auto& store) const;

    static const CTestServer kCmxServer, kOldCmxServer, kApeServer;

    CProductValue<LONG> m_serverType{Phone()};
    CProductValue<bool> m_oldSubBlockLayout{Phone()};
};
