// Drives a transducer of a Quendal phone by writing blocks of bytes to its chip set.
#pragma once

#include "pj_common/feature.h"

#include <array>

class CQuendalFeature : public CFeature
{
protected:
    // What tells the transducers apart, besides their blocks.
    struct CTransducer
    {
        const char* setStateTrace;
        const char* setParametersTrace;
        const char* setQuendalStateTrace;
        const char* queryGenerationTrace;
        HRESULT refused;
    };

    // The two bytes that say which function of the chip set a block is for.
    using COperation = std::array<BYTE, 2>;
    static constexpr COperation kAudioOperation{0xE0, 0x00};
    static constexpr COperation kVibraOperation{0x42, 0x01};

    CQuendalFeature(CLogSource source, const CTransducer& transducer)
        : CFeature(std::move(source)), m_transducer(transducer)
    {
    }

    // The whole of SetState, and the frame of SetParameters.
    HRESULT Switch(LONG state);
    HRESULT ParametersBoundary(const auto& store) { return Boundary(m_transducer.setParametersTrace, store); }

    // Fails unless the phone confirms the block.
    void WriteBlock(COperation operation, WORD address, std::initializer_list<BYTE> data = {});

private:
    // The blocks that follow the opening one.
    virtual void WriteBlocks(LONG state) = 0;

    bool IsQuendalGeneration();
    void SetQuendalState(LONG state);
    CExchange SendQuendalBlock(COperation operation, WORD address, std::initializer_list<BYTE> data);

    const CTransducer& m_transducer;
};
