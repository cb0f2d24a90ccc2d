// Tests the phone's bottom connector, on the modem (Cmx) or on the application processor (Sos), and its USB interface.
#pragma once

#include "idl/bottomconnector.h"
#include "pj_common/feature.h"
#include "pj_common/notificationstream.h"
#include "pj_hardwaretest_impl/bottomconnector/cmxmessages.h"
#include "pj_hardwaretest_impl/bottomconnector/connectortests.h"
#include "pj_hardwaretest_impl/bottomconnector/usbtestresults.h"
#include "pj_productinformation_clientimpl/pj_productdetectionclient.h"

class CBottomConnectorTest : public CVivovorUzeFeature<CBottomConnectorTest>,
                             public CDualInterfaces<IBottomConnectorTest, IBottomConnectorTest2, IBottomConnectorTest3>,
                             public IConnectionPointContainerImpl<IBottomConnectorTestEvents>,
                             public Rvt::Communication::CStreamCallback,
                             public CProductDetectionClientImpl
{
public:
    CBottomConnectorTest();

    STDMETHODIMP Run(IBottomConnectorItems* tests, IBottomConnectorItems** results) override;
    STDMETHODIMP CreateConnectorItems(IBottomConnectorItems** items) override;
    STDMETHODIMP Start() override;
    STDMETHODIMP Stop() override;

    STDMETHODIMP Initialize() override;
    STDMETHODIMP Deinitialize() override;
    STDMETHODIMP CreateConnectorItems2(IBottomConnectorItems2** items) override;
    STDMETHODIMP Execute(IBottomConnectorItems2* tests) override;
    STDMETHODIMP GetResults(IBottomConnectorItems2* tests, IBottomConnectorItems2** results) override;

    STDMETHODIMP RunUsbTest(LONG testCase, LONG testParameter) override;
    STDMETHODIMP GetUsbTestResults(LONG timeout, IUsbTestResults** results) override;

private:
    using TestIds = Connector::TestIds;
    using TestResults = Connector::TestResults;

    // Where the detected product runs the two-phase test.
    enum class Path : std::uint32_t
    {
        None,
        Cmx,
        Sos,
    };

    struct CSelection;

    // What the last Execute started, if it went through, on the phone at hand: only these requests' answers give
    // results. A run that is forgotten, or that went to the previous phone, has none, so its tests give no result
    // rather than the answer that an earlier run or another phone left behind.
    class CStartedRequests
    {
    public:
        explicit CStartedRequests(const CPhone& phone) : m_run(phone) {}

        // A request of the run, by what it asks: the same tests build it alike, whatever transaction id it was then
        // sent with. `started` is none for one whose answer is not awaited.
        void Add(ByteVector asked, std::optional<CStartedRequest> started);
        // Also as a run begins, which it does on the phone at hand.
        void Forget() { m_run.Set({}); }
        // Whether the run asked what `request` asks, and, if it awaits the answer, the request as it went out.
        bool Asked(CMessage& request) const { return Record(request).has_value(); }
        std::optional<CStartedRequest> Started(CMessage& request) const;

    private:
        struct CAsked
        {
            ByteVector request; // as it was built
            std::optional<CStartedRequest> started;
        };

        std::optional<CAsked> Record(CMessage& request) const;

        CProductValue<std::vector<CAsked>> m_run; // kept for the phone that the requests went to
    };

    // bottomconnectortest.cpp: the set-up, and the ways to exchange a message
    void InitializeFeature() override;
    void ChoosePathOfCurrentProduct();
    void CompleteSetUp(bool needsProduct = true);
    void OnProductChanged(const CProductEvent& event) override;
    static Path PathFor(bool testsOnCmx, bool testsOnSos);
    Path ChosenPath() const { return m_path.ValueOr(Path::None); }
    CExchange SendAndWait(CMessage request, HRESULT unexpectedReply);
    void SendOnly(CMessage request);
    // `request` is the one that Execute sent for the tests, built again.
    CExchange WaitOnly(CMessage request, HRESULT unexpectedReply);
    void RunCommand(Connector::Cmx::Command command, BYTE parameter);
    BYTE RunGroup(Connector::Cmx::Command group, BYTE mask, HRESULT unexpectedReply);

    // twophasetest.cpp
    HRESULT ReadSeparateResultQuery();
    void StartCmxTests(const CSelection& selection);
    TestResults GetCmxResults(const CSelection& selection);
    BYTE QueryGroupResults(Connector::Cmx::Command group, BYTE mask);

    // sosexchanges.cpp
    TestResults SendAndWaitSosResponse(const TestIds& tests);
    void ExecuteSosUsbTest(const TestIds& tests);
    TestResults GetSosResults(const TestIds& tests);
    TestResults GetSosHsUsbTestResults();

    // usbtest.cpp
    CNotificationStream UsbTestStream();
    void OpenUsbTestStream();
    void InitStreams(const CStreamConnection& connection) override;
    void ReleaseStreams() override;
    void OnDataReceived(std::span<const BYTE> frame, DWORD, DWORD) override;

    // A choice from the product that the wiring fetched never overwrites the choice of a product change that came
    // meanwhile. While there is none, the product could not be read, and the next two-phase call reads it again.
    CProductValue<Path> m_path{Phone()};
    std::atomic<bool> m_setUpDue = true; // until the set-up has opened the streams and can ask for the product
    bool m_separateResultQuery = true;
    bool m_highSpeedUsbPending = false;
    CStartedRequests m_started{Phone()};
    CUsbOutcome m_bootUp{Phone()};
    CUsbOutcome m_powerOn{Phone()};
    CNotificationStream m_usbTestStream = UsbTestStream();
    // Why the stream was closed for a while since the last test started, if it was: what the phone reported then is
    // lost.
    std::atomic<HRESULT> m_usbStreamLapse = S_OK;
};
