// The memory-card test, on the application-processor test server or on the File server, and the count of card readers.
#pragma once

#include "idl/mmctest.h"
#include "pj_common/feature.h"
#include "pj_productinformation_clientimpl/pj_productdetectionclient.h"

#include <optional>

class CMmcTest : public CVivovorUzeFeature<CMmcTest>,
                 public CDualInterfaces<IMmcTest, IMmcTest2, IMmcTest3>,
                 public IConnectionPointContainerImpl<IMmcTestEvents>,
                 public CProductDetectionClientImpl
{
public:
    CMmcTest() : CProductDetectionClientImpl(static_cast<CFeature&>(*this)) {}

    STDMETHODIMP RunMmcTest(LONG* result) override { return Run({}, {}, result); }
    STDMETHODIMP RunMmcTest(LONG cardReader, LONG* result) override { return Run(cardReader, {}, result); }
    STDMETHODIMP RunMmcTest(LONG cardReader, LONG drive, LONG* result) override
    {
        return Run(cardReader, drive, result);
    }
    STDMETHODIMP get_TestType(LONG* type) override;
    STDMETHODIMP put_TestType(LONG type) override;
    STDMETHODIMP GetNumberOfCardReaders(LONG* count) override;

private:
    enum TestType : LONG
    {
        kApeTest = 1,
        kFileTest = 2,
    };

    void InitializeFeature() override { GetProductDetection(); }

    HRESULT Run(std::optional<LONG> cardReader, std::optional<LONG> drive, LONG* result);
    void SelectCardReader(LONG cardReader);
    LONG RunFileTest(std::optional<LONG> drive);

    LONG SosSendAndWaitCardTestMessage();
    LONG SosSendAndWaitCardNumberReadMessage();
    LONG FileSendAndWaitCardTestMessage();
    LONG FileSendAndWaitCardTestWithDriveMessage(LONG drive);
    LONG ExchangeFileTest(CMessageInterface&& request);
    bool QueryFileXelVersion();

    LONG m_testType = kApeTest;
    CProductValue<BYTE> m_cardReader{Phone()};
    CProductValue<bool> m_fileServerNeedsDrive{Phone()};
};
