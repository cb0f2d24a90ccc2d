// The bases of the generated classes. A class names its server, id and versions in its base and lists its fields in
// Layout; encoding, decoding, the presence checks and the version window follow from that:
//
//     class CAlcRcCalibResp : public Response<kServer, 0x1B, From(1, 4)>
//     {
//     public:
//         std::int16_t GetStartLevel() const { return Present(m_startLevel, __func__); }
//
//     private:
//         void Layout(CWire& wire) override { wire(m_startLevel, Fillers<2>{}); }
//
//         Flagged<std::int16_t> m_startLevel;
//     };
//
// Error texts name a class by its C++ name, so renaming one changes what clients read.
#pragma once

#include "pj_server/helpers/fields.h"
#include "pj_server/helpers/vqa_impl.h"

#include <atomic>
#include <source_location>

namespace Rvt::ServerApi
{

inline constexpr CXelVersion kNoVersion{0, 0};
inline constexpr CXelVersion kOpenEnd{256, 0};

// One of the phone's servers.
struct CServer
{
    BYTE resource;
    const char* source;
    CXelVersion defaultVersion;
    CXelVersion commonVersion{0, 31}; // the default of the common messages
    // The version last accepted by a version window of this server, on any thread.
    mutable std::atomic<CXelVersion> versionRecord = defaultVersion;
    unsigned line = std::source_location::current().line();

    CErrorSite Site(HRESULT hr) const { return {hr, source, line}; }
};

// The window [first, end) in which a layout holds, and its default version where that is not the server's.
struct CVersions
{
    CXelVersion first = kNoVersion;
    CXelVersion end = kOpenEnd;
    CXelVersion initial = kNoVersion;

    constexpr CVersions Until(std::uint16_t zzz, std::uint16_t yyy) const { return {first, {zzz, yyy}, initial}; }
    constexpr CVersions Default(std::uint16_t zzz, std::uint16_t yyy) const { return {first, end, {zzz, yyy}}; }
};

inline constexpr CVersions kAnyVersion;

constexpr CVersions From(std::uint16_t zzz, std::uint16_t yyy)
{
    return {{zzz, yyy}};
}

// A message id, and the sub-message id that follows it in some messages.
struct CMessageId
{
    constexpr CMessageId(BYTE messageId) : id(messageId) {}
    constexpr CMessageId(BYTE messageId, BYTE subMessageId) : id(messageId), hasSubId(true), subId(subMessageId) {}

    BYTE id;
    bool hasSubId = false;
    BYTE subId = 0;
};

// What starts an embedded block on the wire.
enum class BlockHeader
{
    None,        // a structure
    ShortLength, // id, 8-bit length
    LongLength,  // id, filler, 16-bit length
};

class CGenerated : public CBaseImpl
{
public:
    // Throws, keeping the old version, when the class has a window and the version lies outside it.
    void SetXelVersion(const CXelVersion& version);

protected:
    CGenerated(const CServer& server, const CVersions& versions);

    // The value of a flagged field, for the getter of that name.
    decltype(auto) Present(const auto& field, const char* getter) const
    {
        CheckPresent(field.IsPresent(), Name(getter));
        return field.Get();
    }

    CName Name(const char* member, const char* suffix = "") const { return {typeid(*this), member, suffix}; }
    const CServer& Server() const { return *m_server; }

    // Back to a new object, in the version it has now.
    void Reset();
    void EncodeFields(CEncoder& encoder);
    void DecodeFields(CDecoder& decoder);

private:
    virtual void Layout(CWire& wire) = 0;

    template <class Step>
    void ForEachField(Step step);
    CXelVersion DefaultVersion() const;

    const CServer* m_server;
    CVersions m_versions;
};

class CRequest : public CGenerated
{
public:
    // Encodes the request. Every flagged field must have been set.
    MessageBytes GetData() override;

protected:
    CRequest(const CServer& server, CMessageId id, const CVersions& versions) : CGenerated(server, versions), m_id(id)
    {
    }

private:
    CMessageId m_id;
};

// A response, an indication or a notification.
class CResponse : public CGenerated
{
public:
    // Decodes the bytes, ignoring any after the last field. One of the server's error replies becomes its error.
    void SetData(const ByteVector& bytes) override;
    // Whether the bytes carry this message's id and sub-message id, whether or not its fields decode.
    bool CarriesId(std::span<const BYTE> bytes) const;

    // Whether bytes that the phone sent unasked are this message, whole or with a faulty body. IsMessage alone also
    // takes the server's error replies.
    bool IsUnasked(const ByteVector& bytes);

protected:
    CResponse(const CServer& server, CMessageId id, const CVersions& versions) : CGenerated(server, versions), m_id(id)
    {
    }

private:
    virtual bool IsErrorReply() const { return false; }

    CMessageId m_id;
};

// A sub-block or a structure.
class CBlock : public CGenerated
{
public:
    MessageBytes Encode();
    // Decodes the block from the start of the bytes, and returns how many of them it takes.
    std::size_t Decode(std::span<const BYTE> bytes);

    MessageBytes GetData() override { return Encode(); }
    void SetData(const ByteVector& bytes) override { Decode(bytes); }

protected:
    CBlock(const CServer& server, BlockHeader header, BYTE id, const CVersions& versions)
        : CGenerated(server, versions), m_header(header), m_id(id)
    {
    }

private:
    BlockHeader m_header;
    BYTE m_id;
};

template <const CServer& Owner, CMessageId Id, CVersions Versions = kAnyVersion>
class Request : public CRequest
{
protected:
    Request() : CRequest(Owner, Id, Versions) {}
};

template <const CServer& Owner, CMessageId Id, CVersions Versions = kAnyVersion>
class Response : public CResponse
{
protected:
    Response() : CResponse(Owner, Id, Versions) {}
};

template <const CServer& Owner, BYTE Id, CVersions Versions, BlockHeader Header = BlockHeader::ShortLength>
class SubBlock : public CBlock
{
public:
    static constexpr BYTE kId = Id;
    static constexpr CVersions kVersions = Versions;
    static constexpr BlockHeader kHeader = Header;

protected:
    SubBlock() : CBlock(Owner, Header, Id, Versions) {}
};

template <const CServer& Owner, CVersions Versions = kAnyVersion>
using Structure = SubBlock<Owner, 0, Versions, BlockHeader::None>;

// A sub-block that a request has a list for, but whose id and body are not known. Give it its real layout before
// anything sends it.
template <const CServer& Owner, CVersions Versions>
class Placeholder : public SubBlock<Owner, 0xFF, Versions>
{
    void Layout(CWire& wire) override { wire(Fillers<2>{}); }
};

} // namespace Rvt::ServerApi
