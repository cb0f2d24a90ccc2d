// The earpiece, the loudspeaker and the vibra of the Quendal phones.
#pragma once

#include "idl/quendal.h"
#include "pj_hardwaretest_impl/quendal/quendalfeature.h"

// The earpiece and the loudspeaker are two outputs of one audio path.
class CQuendalAudio : public CQuendalFeature
{
protected:
    struct COutput
    {
        CTransducer transducer;
        BYTE id;
        HRESULT badLevel;
    };

    static const COutput kEarpiece;
    static const COutput kSpeaker;

    CQuendalAudio(CLogSource source, const COutput& output)
        : CQuendalFeature(std::move(source), output.transducer), m_output(output)
    {
    }

    HRESULT StoreParameters(LONG level, LONG second, LONG third, LONG fourth);

private:
    void WriteBlocks(LONG state) override;

    const COutput& m_output;
    BYTE m_level = 85;
    LONG m_second = 8000;
    LONG m_third = 1000;
    LONG m_fourth = 500;
};

template <class I>
class IQuendalAudioImpl : public CQuendalAudio, public CDualInterfaces<I>
{
public:
    STDMETHODIMP SetState(LONG state) override { return Switch(state); }
    STDMETHODIMP SetParameters(LONG level, LONG second, LONG third, LONG fourth) override
    {
        return StoreParameters(level, second, third, fourth);
    }

protected:
    using CQuendalAudio::CQuendalAudio;
};

class CQuendalEarpiece : public IQuendalAudioImpl<IQuendalEarpiece>
{
public:
    CQuendalEarpiece() : IQuendalAudioImpl(CLogSource::Next<CQuendalEarpiece>(), kEarpiece) {}
};

class CQuendalSpeaker : public IQuendalAudioImpl<IQuendalSpeaker>
{
public:
    CQuendalSpeaker() : IQuendalAudioImpl(CLogSource::Next<CQuendalSpeaker>(), kSpeaker) {}
};

class CQuendalVibra : public CQuendalFeature, public CDualInterfaces<IQuendalVibra>
{
public:
    CQuendalVibra() : CQuendalFeature(CLogSource::Next<CQuendalVibra>(), kVibra) {}

    STDMETHODIMP SetState(LONG state) override { return Switch(state); }
    STDMETHODIMP SetParameters(LONG first, LONG second, LONG third) override;

private:
    static const CTransducer kVibra;

    void WriteBlocks(LONG state) override;

    LONG m_first = 10;
    LONG m_second = 0;
    LONG m_third = 0;
};
