#include "pj_server/helpers/generated.h"

#include "pj_server/helpers/commonmessages.h"
#include "pj_server/helpers/decoder.h"
#include "pj_server/helpers/encoder.h"

namespace Rvt::ServerApi
{
namespace
{

template <class Step>
class CStepWire final : public CWire
{
public:
    explicit CStepWire(Step step) : m_step(step) {}

private:
    void Add(CField& field) override { m_step(field); }

    Step m_step;
};

CodecKind KindOf(BlockHeader header)
{
    return header == BlockHeader::None ? CodecKind::Structure : CodecKind::SubBlock;
}

int LengthWidth(BlockHeader header)
{
    return header == BlockHeader::LongLength ? 16 : 8;
}

// A long length is aligned by a filler behind the id.
int FillerBits(BlockHeader header)
{
    return LengthWidth(header) - 8;
}

} // namespace

template <class Step>
void CGenerated::ForEachField(Step step)
{
    CStepWire wire(step);
    Layout(wire);
}

CGenerated::CGenerated(const CServer& server, const CVersions& versions)
    : CBaseImpl(kNoVersion), m_server(&server), m_versions(versions)
{
    CBaseImpl::SetXelVersion(DefaultVersion());
}

CXelVersion CGenerated::DefaultVersion() const
{
    return m_versions.initial == kNoVersion ? m_server->defaultVersion : m_versions.initial;
}

void CGenerated::SetXelVersion(const CXelVersion& version)
{
    if (m_versions.first != kNoVersion)
    {
        const bool superseded = m_versions.end != kOpenEnd && version >= m_versions.end;
        if (version < m_versions.first || superseded)
            ThrowError(m_server->Site(SERVER_E_WRONG_VERSION),
                       {Name("SetXelVersion()").Text(), version.GetZzz(), version.GetYyy()});
        m_server->versionRecord.store(version, std::memory_order_relaxed);
    }
    CBaseImpl::SetXelVersion(version);
}

void CGenerated::Reset()
{
    const CXelVersion version = GetXelVersion();
    ClearRawData();
    ForEachField([](CField& field) { field.Reset(); });
    CBaseImpl::SetXelVersion(DefaultVersion());
    SetXelVersion(version);
}

void CGenerated::EncodeFields(CEncoder& encoder)
{
    ForEachField([&](CField& field) { CheckPresent(field.IsPresent(), encoder.GetName()); });
    ForEachField([&](CField& field) { field.Encode(encoder); });
}

void CGenerated::DecodeFields(CDecoder& decoder)
{
    // No getter gives a value out of a body that was cut short.
    ForEachField([&](CField& field) { field.Decode(decoder); });
    ForEachField([](CField& field) { field.MarkPresent(); });
}

MessageBytes CRequest::GetData()
{
    CEncoder encoder(Name("GetData()"), GetXelVersion(), CodecKind::Message, Server().resource);
    encoder.PutTransactionId();
    encoder.PutConstant(kBigEndian, 8, m_id.id);
    if (m_id.hasSubId)
        encoder.PutConstant(kBigEndian, 8, m_id.subId);
    EncodeFields(encoder);
    return encoder.Finish();
}

void CResponse::SetData(const ByteVector& bytes)
{
    // Kept before anything can fail, so that an error report can quote the reply.
    SetRawData(bytes);
    if (!IsErrorReply())
        Common::CheckCommonResponse(Server(), bytes);
    CDecoder decoder(Name("SetData()"), GetXelVersion(), CodecKind::Message, bytes, Server().resource);
    Reset();
    SetRawData(bytes);

    decoder.SkipTransactionId();
    decoder.ExpectMessageId(kBigEndian, 8, m_id.id);
    if (m_id.hasSubId)
        decoder.ExpectSubMessageId(kBigEndian, 8, m_id.subId);
    DecodeFields(decoder);
}

bool CResponse::CarriesId(std::span<const BYTE> bytes) const
{
    using namespace Communication;
    if (bytes.size() <= kMessageIdOffset || bytes[kMessageIdOffset] != m_id.id)
        return false;
    return !m_id.hasSubId || (bytes.size() > kMessageIdOffset + 1 && bytes[kMessageIdOffset + 1] == m_id.subId);
}

bool CResponse::IsUnasked(const ByteVector& bytes)
{
    // IsMessage checks the resource.
    return CarriesId(bytes) && IsMessage(bytes);
}

MessageBytes CBlock::Encode()
{
    CEncoder encoder(Name("Encode()"), GetXelVersion(), KindOf(m_header));
    if (m_header != BlockHeader::None)
    {
        encoder.PutConstant(kBigEndian, 8, m_id);
        encoder.PutFillers(FillerBits(m_header));
        encoder.BeginLengthField(kBigEndian, LengthWidth(m_header));
    }
    EncodeFields(encoder);
    return encoder.Finish();
}

std::size_t CBlock::Decode(std::span<const BYTE> bytes)
{
    CDecoder decoder(Name("Decode()"), GetXelVersion(), KindOf(m_header), bytes);
    Reset();
    if (m_header != BlockHeader::None)
    {
        decoder.ExpectSubBlockId(kBigEndian, 8, m_id);
        decoder.SkipFillers(FillerBits(m_header));
        decoder.GetSubBlockLength(kBigEndian, LengthWidth(m_header));
    }
    DecodeFields(decoder);
    return decoder.Finish();
}

} // namespace Rvt::ServerApi
