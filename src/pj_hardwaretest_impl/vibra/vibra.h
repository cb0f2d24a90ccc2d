// Switches the vibra motor, on the accessory server or the application-processor test server (APE).
#pragma once

#include "idl/vibra.h"
#include "pj_common/feature.h"

class CVibra : public CVivovorUzeFeature<CVibra>,
               public CDualInterfaces<IVibra>,
               public IConnectionPointContainerImpl<IVibraEvents>
{
public:
    STDMETHODIMP SetState(LONG state, LONG intensity) override;
    STDMETHODIMP SetStateWithPriority(LONG priority, LONG state, LONG intensity) override;

private:
    // Reads the configuration anew; a failure means the accessory server.
    bool IsConfiguredForApe();

    // The accessory server's older pair of messages, and its newer control message.
    void SetNormalState(LONG state, LONG intensity);
    HRESULT SetAlternativeState(LONG state, LONG intensity);
    // The application processor knows only on and off, and takes any other state as off. SetState refuses a state
    // that does not fit its byte, as its other paths do, once the intensity has passed.
    enum class UnfitState
    {
        Refused,
        SwitchesOff,
    };
    HRESULT SetApeState(LONG state, LONG intensity, UnfitState unfit);
    void Control(BYTE priority, std::int8_t intensity, BYTE mode);

    // From the accessory server's acceptance of "take control" until that of "release control".
    bool m_hasControl = false;
};
