// The requests to the phone's self-test resource, and the reading of its replies.
#pragma once

#include "pj_common/exchange.h"

namespace SelfTestMessages
{

using Rvt::Communication::CMessage;

constexpr BYTE kSelfTestResource = 0x35;

// In place of a test type: the tests of the list that follows.
constexpr BYTE kListedTests = 0;
// No more fit into a block whose length is one byte.
constexpr std::size_t kMostListedTests = 248;

CMessage RunRequest(IDLogInterface* log, BYTE type, std::span<const BYTE> ids);
CMessage ResultsRequest(IDLogInterface* log, BYTE type, std::span<const BYTE> ids);
CMessage IdsRequest(IDLogInterface* log, BYTE type);
CMessage NamesRequest(IDLogInterface* log, BYTE type, std::span<const BYTE> ids);
CMessage DetailedRunRequest(IDLogInterface* log, BYTE id);
CMessage ExtendedNameRequest(IDLogInterface* log, BYTE id);

struct CResult
{
    BYTE id;
    BYTE result;
};

using Results = std::vector<CResult>;
using Names = std::vector<std::string>;

struct CResultsReply
{
    HRESULT verdict;
    std::size_t announced;
    Results results; // none unless the verdict is a success
};

struct CDetailedRunReply
{
    BYTE status;
    std::optional<ByteVector> details; // none for a test that did not pass
};

struct CExtendedName
{
    BYTE id = 0;
    std::string friendlyName;
    std::string definitionDescription;
    std::string methodDescription;
    std::string detailedResponseDescription;
};

// Each throws the code of a reply that it rejects, and leaves the report to its caller. `room` is the most results
// to take.
CResultsReply ReadRunReply(const CExchange& reply, std::size_t room);
CResultsReply ReadResultsReply(const CExchange& reply, std::size_t room);
ByteVector ReadIdsReply(const CExchange& reply);
Names ReadNamesReply(const CExchange& reply);
CDetailedRunReply ReadDetailedRunReply(const CExchange& reply);
CExtendedName ReadExtendedNameReply(const CExchange& reply);

} // namespace SelfTestMessages
