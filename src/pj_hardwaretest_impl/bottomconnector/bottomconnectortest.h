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

    // The path, in one word with the number of product changes so far: a choice from the product that the wiring
    // fetched never overwrites the choice of a product change that came meanwhile.
    class CPathChoice
    {
    public:
        operator Path() const { return static_cast<Path>(m_word & kPathBits); }
        std::uint32_t Changes() const { return m_word & ~kPathBits; }

        void ChooseUnlessChanged(std::uint32_t changes, Path path);
        void ChooseForNewProduct(Path path);

    private:
        static constexpr std::uint32_t kPathBits = 3;
        static constexpr std::uint32_t kOneChange = 4;

        std::atomic<std::uint32_t> m_word = static_cast<std::uint32_t>(Path::None);
    };

    struct CSelection;

    // What the last Execute started, if it went through: only these requests' answers give results. A run that is
    // forgotten has none, so its tests give no result rather than the answer that an earlier run left behind.
    class CStartedRequests
    {
    public:
        void Add(MessageBytes request) { m_requests.push_back(std::move(request)); }
        void Forget() { m_requests.clear(); }
        // The request as it went out, if it was started; its transaction id does not count.
        const MessageBytes* Find(CMessage& request) const;

    private:
        std::vector<MessageBytes> m_requests;
    };

    // bottomconnectortest.cpp: the set-up, and the ways to exchange a message
    void InitializeFeature() override;
    void ChoosePathOfCurrentProduct();
    void CompleteSetUp();
    void OnProductChanged(const CProductEvent& event) override;
    static Path PathFor(bool testsOnCmx, bool testsOnSos);
    CExchange SendAndWait(CMessage request, HRESULT unexpectedReply);
    void SendOnly(CMessage request);
    // `request` is the one that Execute sent for the tests, built again.
    CExchange WaitOnly(CMessage request, HRESULT unexpectedReply);
    void RunCommand(Connector::Cmx::Command command, BYTE parameter);
    BYTE RunGroup(Connector::Cmx::Command group, BYTE mask, HRESULT unexpectedReply);

    // twophasetest.cpp
    HRESULT ReadRvtApiConfiguration();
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
    void InitStreams(const CComPtr<IUnknown>& connection) override;
    void ReleaseStreams() override;
    void OnDataReceived(std::span<const BYTE> frame, DWORD, DWORD) override;

    CPathChoice m_path;
    std::atomic<bool> m_setUpDue = true; // until the set-up has opened the streams and can ask for the product
    bool m_separateResultQuery = true;
    bool m_highSpeedUsbPending = false;
    CStartedRequests m_started;
    CUsbOutcome m_bootUp;
    CUsbOutcome m_powerOn;
    CNotificationStream m_usbTestStream = UsbTestStream();
};
