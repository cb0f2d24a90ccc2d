// The ground of the message layer: the Xel version, the base of every generated message, and the layer's errors.
#pragma once

#include "messages/server.h"
#include "pj_common/communicationstream/message.h"
#include "pj_common/errors/exceptions.h"
#include "pj_common/errors/messagetext.h"

#include <compare>
#include <typeinfo>

namespace Rvt::ServerApi
{

// Written zzz.yyy: 005.011 is major part 5, minor part 11.
struct CXelVersion
{
    constexpr CXelVersion(std::uint16_t zzz, std::uint16_t yyy) : Zzz(zzz), Yyy(yyy) {}

    constexpr std::uint16_t GetZzz() const { return Zzz; }
    constexpr std::uint16_t GetYyy() const { return Yyy; }
    constexpr auto operator<=>(const CXelVersion&) const = default;

    std::uint16_t Zzz;
    std::uint16_t Yyy;
};

// The name of an operation in an error text. The text is put together only when an error needs it.
class CName
{
public:
    CName(const char* text) : m_member(text) {}
    CName(const std::type_info& owner, const char* member, const char* suffix = "")
        : m_owner(&owner), m_member(member), m_suffix(suffix)
    {
    }

    std::string Text() const;

private:
    const std::type_info* m_owner = nullptr;
    const char* m_member;
    const char* m_suffix = "";
};

// An error, and the place that clients are given as its source.
struct CErrorSite
{
    HRESULT hr;
    const char* source;
    unsigned line;
};

// Clients know the codec's errors by these places, so they stay as they are wherever the code moves.
namespace Errors
{
inline constexpr char kBase[] = "helpers\\vqa_impl";
inline constexpr char kDecoder[] = "helpers\\decoder";
inline constexpr char kEncoder[] = "helpers\\encoder";

inline constexpr CErrorSite kEmptyList{SERVER_E_EMPTY_LIST, kBase, 85};
inline constexpr CErrorSite kBadIndex{SERVER_E_BAD_INDEX, kBase, 89};
inline constexpr CErrorSite kNotPresent{SERVER_E_NOT_PRESENT, kBase, 117};
inline constexpr CErrorSite kNotDecodable{SERVER_E_NOT_DECODABLE, kBase, 371};

inline constexpr CErrorSite kCountTooLarge{SERVER_E_COUNT_TOO_LARGE, kDecoder, 224};
inline constexpr CErrorSite kFrameTooShort{SERVER_E_FRAME_TOO_SHORT, kDecoder, 400};
inline constexpr CErrorSite kWrongResource{SERVER_E_WRONG_RESOURCE, kDecoder, 404};
inline constexpr CErrorSite kWrongLength{SERVER_E_WRONG_LENGTH, kDecoder, 411};
inline constexpr CErrorSite kUnknownCharacterType{SERVER_E_UNKNOWN_CHARACTER_TYPE, kDecoder, 447};
inline constexpr CErrorSite kUnknownSubBlock{SERVER_E_UNKNOWN_SUB_BLOCK, kDecoder, 470};
inline constexpr CErrorSite kSubBlockMissing{SERVER_E_SUB_BLOCK_MISSING, kDecoder, 496};
inline constexpr CErrorSite kSubBlockEnd{SERVER_E_SUB_BLOCK_END, kDecoder, 567};
inline constexpr CErrorSite kWrongMessageId{SERVER_E_WRONG_MESSAGE_ID, kDecoder, 744};
inline constexpr CErrorSite kWrongSubMessageId{SERVER_E_WRONG_SUB_MESSAGE_ID, kDecoder, 776};
inline constexpr CErrorSite kSubBlockCut{SERVER_E_SUB_BLOCK_CUT, kDecoder, 838};
inline constexpr CErrorSite kEndOfBytes{SERVER_E_END_OF_BYTES, kDecoder, 1423};

inline constexpr CErrorSite kNotBcd{SERVER_E_NOT_BCD, kEncoder, 366};
inline constexpr CErrorSite kCharacterTooWide{SERVER_E_CHARACTER_TOO_WIDE, kEncoder, 425};
inline constexpr CErrorSite kNotSupported{SERVER_E_NOT_SUPPORTED, kEncoder, 508};
inline constexpr CErrorSite kPlaceholderMissing{SERVER_E_PLACEHOLDER_MISSING, kEncoder, 563};
inline constexpr CErrorSite kPlaceholderRange8{SERVER_E_PLACEHOLDER_RANGE, kEncoder, 590};
inline constexpr CErrorSite kPlaceholderRange16{SERVER_E_PLACEHOLDER_RANGE, kEncoder, 601};
inline constexpr CErrorSite kMessageTooLong{SERVER_E_MESSAGE_TOO_LONG, kEncoder, 704};
inline constexpr CErrorSite kSubBlockUnaligned{SERVER_E_SUB_BLOCK_UNALIGNED, kEncoder, 714};
inline constexpr CErrorSite kSubBlockTooLong8{SERVER_E_SUB_BLOCK_TOO_LONG, kEncoder, 720};
inline constexpr CErrorSite kSubBlockTooLong16{SERVER_E_SUB_BLOCK_TOO_LONG, kEncoder, 729};
inline constexpr CErrorSite kNoMemory{SERVER_E_NO_MEMORY, kEncoder, 739};
inline constexpr CErrorSite kListSize{SERVER_E_LIST_SIZE, kEncoder, 756};
inline constexpr CErrorSite kSignedRange8{SERVER_E_SIGNED_RANGE, kEncoder, 819};
inline constexpr CErrorSite kSignedRange16{SERVER_E_SIGNED_RANGE, kEncoder, 833};
inline constexpr CErrorSite kUnsignedRange8{SERVER_E_UNSIGNED_RANGE, kEncoder, 890};
inline constexpr CErrorSite kUnsignedRange16{SERVER_E_UNSIGNED_RANGE, kEncoder, 904};
inline constexpr CErrorSite kBcdTooLong{SERVER_E_BCD_TOO_LONG, kEncoder, 1350};
inline constexpr CErrorSite kTerminatedTextTooLong{SERVER_E_TERMINATED_TEXT_TOO_LONG, kEncoder, 1361};
inline constexpr CErrorSite kTextTooLong{SERVER_E_TEXT_TOO_LONG, kEncoder, 1366};
} // namespace Errors

// Throws CException with the text that pj_server_msg.dll has for the code.
[[noreturn]] void ThrowError(const CErrorSite& site, const CInserts& inserts = {});

// The message DLL as a data file, or null. The caller frees it.
HMODULE LoadMessageDll();

// How an error text shows an id or a resource: "0x3A".
std::string HexInsert(std::uint32_t value);

void CheckIndex(std::size_t index, std::size_t count, const CName& name);
void CheckPresent(bool present, const CName& name);

class CBaseImpl : public Communication::CMessageInterface
{
public:
    explicit CBaseImpl(const CXelVersion& version) : m_version(version) {}

    // A copy of the raw bytes.
    MessageBytes GetData() override;
    // Throws: only what the phone sends can be decoded.
    void SetData(const ByteVector& bytes) override;
    int GetType() const override { return Communication::kXelMessage; }

    // Decodes the bytes. True also when they are this message with a faulty body, or an error reply of its server.
    bool IsMessage(const ByteVector& bytes);

    // Appends to the raw bytes.
    void SetRawData(const ByteVector& bytes);
    void SetXelVersion(const CXelVersion& version) { m_version = version; }
    const CXelVersion& GetXelVersion() const { return m_version; }

protected:
    void ClearRawData() { m_rawData.clear(); }

private:
    ByteVector m_rawData;
    CXelVersion m_version;
};

} // namespace Rvt::ServerApi
