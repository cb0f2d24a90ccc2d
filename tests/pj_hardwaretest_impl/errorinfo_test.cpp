// What a client finds in the thread's error information after a failure: the text of that failure, or none. A text
// that an earlier call reported and passed over must not stand for a later failure of any object.
#include "idl/bootmode.h"
#include "idl/bottomconnector.h"
#include "idl/compass.h"
#include "idl/host/connection.h"
#include "idl/proximitysensor.h"
#include "tests/support/componenttest.h"

namespace
{

class ErrorInfoTest : public ComponentTest
{
protected:
    // A failure of the host, which the component passes on without a text.
    void ExpectAnUnreportedFailureWithoutText()
    {
        const auto bootMode = host.Create<IBootMode>(CLSID_BootMode);
        host.calls.Fail("GetConnection", E_ABORT);
        LONG mode = 0;
        EXPECT_HR(bootMode->Read(&mode), E_ABORT);
        host.calls.Fail("GetConnection", S_OK);
        EXPECT_EQ(TakeErrorText(), "");
    }
};

// Without a stream source, the objects that open their notification streams when they are wired report that and go
// on; so does the handler of a new connection.
TEST_F(ErrorInfoTest, ATextThatWasPassedOverStandsForNoLaterFailure)
{
    host.Withhold(IID_IConnectionStreamSource);
    const auto reconnected = host.Create<IBootMode>(CLSID_BootMode);
    LONG mode = 0;
    EXPECT_HR(reconnected->Read(&mode), 0x840e0006);
    TakeErrorText();
    TakeLoggedErrors();

    const std::pair<const char*, std::function<void()>> passingOver[] = {
        {"connection event", [&] { host.Reconnect(); }},
        {"compass", [&] { host.Create<IUnknown>(CLSID_Compass); }},
        {"proximity sensor", [&] { host.Create<IUnknown>(CLSID_ProximitySensor); }},
        {"bottom connector", [&] { host.Create<IUnknown>(CLSID_BottomConnectorTest); }},
    };
    for (const auto& [name, passOver] : passingOver)
    {
        SCOPED_TRACE(name);
        passOver();
        EXPECT_EQ(TakeLoggedErrors(), std::vector<Hr>{0x840e0006});
        ExpectAnUnreportedFailureWithoutText();
    }
}

// An event that comes on a client's thread leaves the text of the client's last failure as it was.
TEST_F(ErrorInfoTest, AConnectionEventKeepsTheClientsText)
{
    host.Withhold(IID_IConnectionStreamSource);
    const auto bootMode = host.Create<IBootMode>(CLSID_BootMode);
    LONG mode = 0;
    EXPECT_HR(bootMode->Read(&mode), 0x840e0006);
    EXPECT_HR(bootMode->Read(nullptr), E_POINTER);
    host.Reconnect();
    EXPECT_EQ(TakeLoggedErrors(), (std::vector<Hr>{0x840e0006, E_POINTER, 0x840e0006}));
    EXPECT_EQ(TakeErrorText(), SystemText(E_POINTER));
}

} // namespace
