// The two-byte bodies that most messages have. Their fields are reached by position.
#pragma once

#include "pj_server/helpers/generated.h"

namespace Rvt::ServerApi
{

template <const CServer& Owner, CMessageId Id, CVersions Versions = kAnyVersion>
class EmptyRequest : public Request<Owner, Id, Versions>
{
    void Layout(CWire& wire) override { wire(Fillers<2>{}); }
};

template <const CServer& Owner, CMessageId Id, std::uint8_t Default = 0>
class OneByteRequest : public Request<Owner, Id>
{
public:
    void SetFirstFieldNoFlag(std::uint32_t value) { m_first.Set(value); }

private:
    void Layout(CWire& wire) override { wire(m_first, Fillers<1>{}); }

    Unflagged<std::uint8_t, Default> m_first;
};

template <const CServer& Owner, CMessageId Id>
class MandatoryByteRequest : public Request<Owner, Id>
{
public:
    void SetOnlyField(std::uint32_t value) { m_only.Set(value); }

private:
    void Layout(CWire& wire) override { wire(m_only, Fillers<1>{}); }

    Flagged<std::uint8_t> m_only;
};

template <const CServer& Owner, CMessageId Id, std::uint8_t FirstDefault, std::uint8_t SecondDefault>
class TwoByteRequest : public Request<Owner, Id>
{
public:
    void SetFirstFieldNoFlag(std::uint32_t value) { m_first.Set(value); }
    void SetSecondFieldNoFlag(std::uint32_t value) { m_second.Set(value); }

private:
    void Layout(CWire& wire) override { wire(m_first, m_second); }

    Unflagged<std::uint8_t, FirstDefault> m_first;
    Unflagged<std::uint8_t, SecondDefault> m_second;
};

template <const CServer& Owner, CMessageId Id, class First = Flagged<std::uint8_t>>
class TwoMandatoryBytesRequest : public Request<Owner, Id>
{
public:
    void SetFirstFieldOfTwoFlagged(std::uint32_t value) { m_first.Set(value); }
    void SetSecondFieldOfTwoFlagged(std::uint32_t value) { m_second.Set(value); }

private:
    void Layout(CWire& wire) override { wire(m_first, m_second); }

    First m_first;
    Flagged<std::uint8_t> m_second;
};

template <const CServer& Owner, CMessageId Id>
class EmptyResponse : public Response<Owner, Id>
{
    void Layout(CWire& wire) override { wire(Fillers<2>{}); }
};

template <const CServer& Owner, CMessageId Id, CVersions Versions = kAnyVersion>
class OneByteResponse : public Response<Owner, Id, Versions>
{
public:
    std::uint8_t GetFirstField() const { return m_first.Get(); }

private:
    void Layout(CWire& wire) override { wire(m_first, Fillers<1>{}); }

    Unflagged<std::uint8_t> m_first;
};

template <const CServer& Owner, CMessageId Id, CVersions Versions = kAnyVersion, std::uint8_t SecondDefault = 0>
class TwoByteResponse : public Response<Owner, Id, Versions>
{
public:
    std::uint8_t GetFirstField() const { return m_first.Get(); }
    std::uint8_t GetSecondField() const { return m_second.Get(); }

private:
    void Layout(CWire& wire) override { wire(m_first, m_second); }

    Unflagged<std::uint8_t> m_first;
    Unflagged<std::uint8_t, SecondDefault> m_second;
};

} // namespace Rvt::ServerApi
