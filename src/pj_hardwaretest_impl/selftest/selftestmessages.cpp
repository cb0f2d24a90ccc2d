#include "pj_hardwaretest_impl/selftest/selftestmessages.h"

#include "messages/selftest.h"
#include "pj_server/helpers/xelmessageex.h"

using namespace Rvt::Communication;

namespace SelfTestMessages
{
namespace
{

constexpr BYTE kRunReq = 0x00;
constexpr BYTE kRunResp = 0x01;
constexpr BYTE kResultsReq = 0x02;
constexpr BYTE kResultsResp = 0x03;
constexpr BYTE kIdsReq = 0x04;
constexpr BYTE kIdsResp = 0x05;
constexpr BYTE kNamesReq = 0x06;
constexpr BYTE kNamesResp = 0x07;
constexpr BYTE kDetailedRunReq = 0x08;
constexpr BYTE kDetailedRunResp = 0x09;
constexpr BYTE kExtendedNameReq = 0xA2;
constexpr BYTE kExtendedNameResp = 0xA3;

constexpr BYTE kNoBlocks = 0;
constexpr BYTE kOneBlock = 1;
constexpr BYTE kIdListBlock = 0x00;
constexpr BYTE kFiller = 0;
constexpr std::size_t kBlockAlignment = 4;

// Every reply has its status, a count of blocks, and the blocks. Offsets in a block count from its start.
constexpr std::size_t kBlockCountOffset = 11;
constexpr std::size_t kFirstBlockOffset = 12;
constexpr std::size_t kBlockHeaderSize = 4;
constexpr std::size_t kResultIdOffset = 2;
constexpr std::size_t kResultOffset = 3;
constexpr std::size_t kIdCountOffset = 2;
constexpr std::size_t kDetailCountOffset = 3;
constexpr std::size_t kNameBlockLengthOffset = 1;
constexpr std::size_t kNameLengthOffset = 3;

// The blocks of an extended name have a 16-bit id and length.
constexpr std::size_t kTextHeaderSize = 6;
constexpr std::size_t kTextBlockLengthOffset = 2;
constexpr std::size_t kTextTestIdOffset = 4;
constexpr std::size_t kTextLengthOffset = 5;
constexpr WORD kFriendlyNameBlock = 0x000A;
constexpr WORD kDefinitionBlock = 0x000B;
constexpr WORD kMethodBlock = 0x000C;
constexpr WORD kDetailedResponseBlock = 0x000D;

constexpr std::size_t kLongestName = 31;
// For the texts of all names together, each with a terminator.
constexpr std::size_t kRoomForNames = 9000;

constexpr BYTE kStatusOk = 0;
constexpr BYTE kStatusFailed = 1;
constexpr BYTE kStatusRefused = 2;

constexpr CStatusMap RunStatusToHresult{{{kStatusRefused, SELFTEST_E_STATUS_2}, {10, S_OK}, {11, S_OK}, {12, S_OK}},
                                        SELFTEST_E_FAILED};
constexpr CStatusMap ExtendedNameStatusToHresult{{{kStatusRefused, SELFTEST_E_STATUS_2}}, SELFTEST_E_FAILED};

// Laid out as a Xel message, but its transaction id stays 0.
CMessage MavroRequest(IDLogInterface* log, BYTE messageId, BYTE subject)
{
    CMavroMessage request(log);
    request.At(kResourceOffset) = kSelfTestResource;
    request.At(kMessageIdOffset) = messageId;
    request.Append(subject);
    return request;
}

CMessage WithoutList(CMessage request)
{
    request.Append(kNoBlocks);
    return request;
}

CMessage WithList(CMessage request, std::span<const BYTE> ids)
{
    const std::size_t fillers = (kBlockAlignment - ids.size() % kBlockAlignment) % kBlockAlignment;
    const auto length = static_cast<BYTE>(kBlockHeaderSize + ids.size() + fillers);
    request.Append(kOneBlock).Append(kIdListBlock).Append(length).Append(static_cast<BYTE>(ids.size())).Append(kFiller);
    for (const BYTE id : ids)
        request.Append(id);
    for (std::size_t count = 0; count < fillers; ++count)
        request.Append(kFiller);
    return request;
}

CMessage WithListIfAny(CMessage request, std::span<const BYTE> ids)
{
    return ids.empty() ? WithoutList(std::move(request)) : WithList(std::move(request), ids);
}

void Check(bool condition, HRESULT hr)
{
    if (!condition)
        ThrowHr(hr);
}

std::span<const BYTE> Received(const CExchange& reply, std::size_t offset, std::size_t count)
{
    Check(reply.Holds(offset, count), SELFTEST_E_UNEXPECTED_REPLY);
    return reply.Reply().subspan(offset, count);
}

BYTE StatusOf(const CExchange& reply, BYTE messageId)
{
    Check(!reply.IsNotAuthenticated(), SELFTEST_E_NOT_AUTHENTICATED);
    Check(reply.Byte(kMessageIdOffset) == messageId, SELFTEST_E_UNEXPECTED_REPLY);
    return Received(reply, CExchange::kStatusOffset, 1).front();
}

// A reply that ends before its count of blocks would pass for one without blocks: no results, ids or names.
BYTE BlockCountOf(const CExchange& reply)
{
    return Received(reply, kBlockCountOffset, 1).front();
}

// The bytes behind the header of the first block, which counts them.
ByteVector ListOf(const CExchange& reply, std::size_t countOffset)
{
    const BYTE count = reply.Byte(kFirstBlockOffset + countOffset);
    const auto list = Received(reply, kFirstBlockOffset + kBlockHeaderSize, count);
    return {list.begin(), list.end()};
}

std::string TextOf(std::span<const BYTE> field)
{
    return {field.begin(), std::ranges::find(field, 0)};
}

// Gives `readBlock` the offset of each announced block, and takes the block's length from it. A length that leads back
// into the block's own header would make one block pass for several.
// The failure is the self test's to report, with its details.
void ForEachBlock(const CExchange& reply, std::size_t headerSize, const auto& readBlock)
{
    for (CSubBlockCursor cursor(reply, kFirstBlockOffset, BlockCountOf(reply)); !cursor.AtEnd();)
    {
        const std::size_t block = cursor.Block().Start();
        Received(reply, block, headerSize);
        const std::size_t length = readBlock(block);
        cursor.Skip(length);
        Check(length >= headerSize || cursor.AtEnd(), SELFTEST_E_UNEXPECTED_REPLY);
    }
}

CResultsReply ReadResults(const CExchange& reply, BYTE messageId, std::size_t room)
{
    CResultsReply read{RunStatusToHresult(StatusOf(reply, messageId)), reply.Byte(kBlockCountOffset), {}};
    if (FAILED(read.verdict))
        return read;
    BlockCountOf(reply);
    read.results.resize(std::min(read.announced, room));
    CSubBlockCursor cursor(reply, kFirstBlockOffset, read.results.size());
    for (auto& result : read.results)
    {
        const auto block = Received(reply, cursor.Block().Start(), kBlockHeaderSize);
        result = {block[kResultIdOffset], block[kResultOffset]};
        cursor.Skip(kBlockHeaderSize);
    }
    return read;
}

std::string& TextForBlock(CExtendedName& name, WORD blockId)
{
    switch (blockId)
    {
    case kFriendlyNameBlock:
        return name.friendlyName;
    case kDefinitionBlock:
        return name.definitionDescription;
    case kMethodBlock:
        return name.methodDescription;
    case kDetailedResponseBlock:
        return name.detailedResponseDescription;
    default:
        ThrowHr(SELFTEST_E_UNEXPECTED_REPLY);
    }
}

} // namespace

CMessage RunRequest(IDLogInterface* log, BYTE type, std::span<const BYTE> ids)
{
    return WithListIfAny(MavroRequest(log, kRunReq, type), ids);
}

CMessage ResultsRequest(IDLogInterface* log, BYTE type, std::span<const BYTE> ids)
{
    return WithListIfAny(MavroRequest(log, kResultsReq, type), ids);
}

CMessage IdsRequest(IDLogInterface* log, BYTE type)
{
    return WithoutList(MavroRequest(log, kIdsReq, type));
}

CMessage NamesRequest(IDLogInterface* log, BYTE type, std::span<const BYTE> ids)
{
    const XelMessageEx request(kNamesReq, kSelfTestResource, log, {type});
    return type == kListedTests ? WithList(request, ids) : WithoutList(request);
}

CMessage DetailedRunRequest(IDLogInterface* log, BYTE id)
{
    return WithoutList(MavroRequest(log, kDetailedRunReq, id));
}

CMessage ExtendedNameRequest(IDLogInterface* log, BYTE id)
{
    return XelMessageEx(kExtendedNameReq, kSelfTestResource, log, {id});
}

CResultsReply ReadRunReply(const CExchange& reply, std::size_t room)
{
    return ReadResults(reply, kRunResp, room);
}

CResultsReply ReadResultsReply(const CExchange& reply, std::size_t room)
{
    return ReadResults(reply, kResultsResp, room);
}

ByteVector ReadIdsReply(const CExchange& reply)
{
    Check(StatusOf(reply, kIdsResp) == kStatusOk, SELFTEST_E_FAILED);
    return BlockCountOf(reply) == kNoBlocks ? ByteVector() : ListOf(reply, kIdCountOffset);
}

Names ReadNamesReply(const CExchange& reply)
{
    const BYTE status = StatusOf(reply, kNamesResp);
    ThrowIfFailed(RunStatusToHresult(status));

    // Under the other statuses of a successful run the names count, but their texts do not.
    Names names;
    std::size_t used = 0;
    ForEachBlock(reply, kBlockHeaderSize, [&](std::size_t block) {
        const auto text = Received(reply, block + kBlockHeaderSize, reply.Byte(block + kNameLengthOffset));
        used += text.size() + 1;
        const bool taken = status == kStatusOk && used <= kRoomForNames;
        names.push_back(taken ? TextOf(text).substr(0, kLongestName) : std::string());
        return reply.Byte(block + kNameBlockLengthOffset);
    });
    return names;
}

CDetailedRunReply ReadDetailedRunReply(const CExchange& reply)
{
    const BYTE status = StatusOf(reply, kDetailedRunResp);
    Check(BlockCountOf(reply) != kNoBlocks, SELFTEST_E_FAILED);
    if (status == kStatusFailed || status == kStatusRefused)
        return {status, std::nullopt};
    ThrowIfFailed(RunStatusToHresult(status));
    return {status, ListOf(reply, kDetailCountOffset)};
}

CExtendedName ReadExtendedNameReply(const CExchange& reply)
{
    ThrowIfFailed(ExtendedNameStatusToHresult(StatusOf(reply, kExtendedNameResp)));
    CExtendedName name;
    ForEachBlock(reply, kTextHeaderSize, [&](std::size_t block) {
        TextForBlock(name, reply.Word(block)) =
            TextOf(Received(reply, block + kTextHeaderSize, reply.Byte(block + kTextLengthOffset)));
        const BYTE id = reply.Byte(block + kTextTestIdOffset);
        Check(block == kFirstBlockOffset || id == name.id, SELFTEST_E_MIXED_TEST_IDS);
        name.id = id;
        return reply.Word(block + kTextBlockLengthOffset);
    });
    return name;
}

} // namespace SelfTestMessages
