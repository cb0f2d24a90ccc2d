// A request with the phone's reply: reading the reply and its sub-blocks, and failing with both as the inserts of the
// error text.
#pragma once

#include "pj_common/communicationstream/message.h"
#include "pj_common/errors/boundary.h"
#include "pj_common/errors/checks.h"

#include <exception>
#include <initializer_list>

// The codes of a server's statuses. Status 0 is S_OK; a status that is not listed gives `otherwise`.
struct CStatusMap
{
    struct Entry
    {
        BYTE status;
        HRESULT code;
    };

    HRESULT operator()(BYTE status) const;

    std::initializer_list<Entry> entries;
    HRESULT otherwise;
};

// Offsets count from the start of the frame. Whatever decides on success or is handed to the client is read with a
// Required... function or checked with RequireBytes: a reply that ends before it is an unexpected reply. Once the
// reply has passed RequireMessage, it is the awaited message, and one that ends before a field is cut: that failure
// is a CCutReplyException, which RefusalOf does not take for a refusal.
class CExchange
{
public:
    static constexpr std::size_t kStatusOffset = Rvt::Communication::kXelHeaderSize;

    // `request` is empty for a message that was only waited for.
    CExchange(IDLogInterface* log, MessageBytes request, MessageBytes reply, HRESULT unexpectedReply)
        : m_log(log), m_request(std::move(request)), m_reply(std::move(reply)), m_unexpectedReply(unexpectedReply)
    {
    }

    // The reply as it can be read: nothing of a frame that holds more or fewer bytes than its length field says.
    std::span<const BYTE> Reply() const;
    bool Holds(std::size_t offset, std::size_t count = 1) const
    {
        return offset <= Reply().size() && count <= Reply().size() - offset;
    }

    // Bytes past the end read as 0.
    BYTE Byte(std::size_t offset) const { return Rvt::Communication::ByteAt(Reply(), offset); }
    WORD Word(std::size_t offset) const { return Rvt::Communication::WordAt(Reply(), offset); }

    std::span<const BYTE> RequireBytes(std::size_t offset, std::size_t count) const;
    BYTE RequiredByte(std::size_t offset) const { return RequireBytes(offset, sizeof(BYTE)).front(); }
    WORD RequiredWord(std::size_t offset) const;
    DWORD RequiredDword(std::size_t offset) const;
    BYTE MessageId() const { return RequiredByte(Rvt::Communication::kMessageIdOffset); }
    BYTE Status() const { return RequiredByte(kStatusOffset); }

    // The common replies: the server is not there or does not know the message; the service is not authenticated.
    bool IsServerMissing() const;
    bool IsNotAuthenticated() const;

    // Another message is an unexpected reply.
    void RequireMessage(BYTE messageId) const;
    // The same, but a missing server has a code of its own.
    void RequireMessage(BYTE messageId, HRESULT serverMissing) const;
    void RequireAuthenticated() const { ThrowIfFailed(CheckServiceNotAuthenticated(Reply())); }
    void RequireStatus(const CStatusMap& statusToHresult) const { RequireSuccess(statusToHresult(Status())); }
    // The same for a status that a generated response decoded from its own field. A wider field would need a map of
    // its own: cut to a byte, 256 would read as success.
    void RequireStatus(std::same_as<BYTE> auto status, const CStatusMap& statusToHresult) const
    {
        RequireSuccess(statusToHresult(status));
    }
    // The same, where every status but 0 is the one failure.
    void RequireStatus(std::same_as<BYTE> auto status, HRESULT failed) const { Require(status == 0, failed); }

    // Each reports its code with the server's name, the request and the reply, and throws it.
    void Require(bool condition, HRESULT hr) const;
    void RequireSuccess(HRESULT hr) const { Require(SUCCEEDED(hr), hr); }
    [[noreturn]] void Fail(HRESULT hr) const { ThrowHr(Error(hr)); }

    // Reports the code in the same way, and returns it.
    HRESULT Error(HRESULT hr) const;

    // For a failure that the object's documents report with its code alone, although the exchange shows it.
    void RequireWithoutFrames(bool condition, HRESULT hr) const;

private:
    bool IsCommonReply(BYTE kind) const;

    IDLogInterface* m_log;
    MessageBytes m_request;
    MessageBytes m_reply;
    HRESULT m_unexpectedReply;
    mutable bool m_isAwaitedMessage = false;
};

// The one reading of a phone's answer where a choice or an optional read takes a path of its own for a refusal. The
// body asks and judges the reply; the code of what it throws comes back for that path when it is the phone's silence
// or a reply that is not the awaited message (a refusal, another message, a common error reply, a bad status). The
// awaited message cut inside its fields, and a request that the stream library did not send, are no answer: they are
// thrown on, so that the call fails and nothing is kept.
template <class Body>
HRESULT RefusalOf(IDLogInterface* log, Body&& body)
{
    std::exception_ptr noAnswer;
    const HRESULT hr = CatchAsHResult(log, [&] {
        try
        {
            body();
        }
        catch (const Rvt::CCutReplyException&)
        {
            noAnswer = std::current_exception();
        }
        catch (const Rvt::CUnsentRequestException&)
        {
            noAnswer = std::current_exception();
        }
    });
    if (noAnswer)
        std::rethrow_exception(noAnswer);
    return hr;
}

// One sub-block of a reply. Offsets count from its start, where its id is; its length byte, which counts the whole
// sub-block, comes next. It is read as the reply is, so nothing is read of a frame that its length field disowns.
class CSubBlock
{
public:
    static constexpr std::size_t kLengthOffset = 1;
    static constexpr std::size_t kHeaderSize = 2;

    CSubBlock(const CExchange& reply, std::size_t start) : m_reply(&reply), m_start(start) {}

    std::size_t Start() const { return m_start; }
    BYTE Id() const { return RequiredByte(0); }
    BYTE Length() const { return RequiredByte(kLengthOffset); }

    // A sub-block whose length does not hold `size` bytes, its header included, is malformed: the bytes after its end
    // would be padding or the next sub-block.
    void RequireLength(std::size_t size, HRESULT malformed) const { m_reply->Require(size <= Length(), malformed); }

    // Bytes past the end of the reply read as 0.
    BYTE Byte(std::size_t offset) const { return m_reply->Byte(m_start + offset); }
    BYTE RequiredByte(std::size_t offset) const { return m_reply->RequiredByte(m_start + offset); }
    WORD RequiredWord(std::size_t offset) const { return m_reply->RequiredWord(m_start + offset); }
    DWORD RequiredDword(std::size_t offset) const { return m_reply->RequiredDword(m_start + offset); }
    std::span<const BYTE> RequireBytes(std::size_t offset, std::size_t count) const
    {
        return m_reply->RequireBytes(m_start + offset, count);
    }

private:
    const CExchange* m_reply;
    std::size_t m_start;
};

// Walks the sub-blocks of a reply: `count` of them, the first at `first`. Each moves on either by its length byte or,
// for the kinds whose size the server fixes whatever their length byte says, by that size.
class CSubBlockCursor
{
public:
    CSubBlockCursor(const CExchange& reply, std::size_t first, std::size_t count)
        : m_reply(reply), m_offset(first), m_left(count)
    {
    }

    bool AtEnd() const { return m_left == 0; }
    CSubBlock Block() const { return {m_reply, m_offset}; }

    // A sub-block whose length does not hold its header is malformed: the walk would read it again.
    void Next(HRESULT malformed)
    {
        const CSubBlock block = Block();
        block.RequireLength(CSubBlock::kHeaderSize, malformed);
        Skip(block.Length());
    }
    void Skip(std::size_t size)
    {
        m_offset += size;
        --m_left;
    }

private:
    const CExchange& m_reply;
    std::size_t m_offset;
    std::size_t m_left;
};
