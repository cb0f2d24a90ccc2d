#include "pj_server/helpers/blocklists.h"

#include "pj_server/helpers/decoder.h"
#include "pj_server/helpers/encoder.h"

namespace Rvt::ServerApi
{

CBlockLists::CBlockLists(std::span<const CBlockClass> classes) : m_classes(classes), m_lists(classes.size()) {}

CBlockLists::CBlockLists(const CBlockLists& other) : CBlockLists(other.m_classes)
{
    for (std::size_t list = 0; list < m_lists.size(); ++list)
    {
        for (const auto& block : other.m_lists[list])
            Append(list, block.get());
    }
}

CBlockLists& CBlockLists::operator=(const CBlockLists& other)
{
    CBlockLists copy(other);
    m_lists.swap(copy.m_lists);
    return *this;
}

CBlockLists::~CBlockLists() = default;

void CBlockLists::Encode(CEncoder& encoder)
{
    std::size_t count = 0;
    for (const auto& list : m_lists)
        count += list.size();
    encoder.PutReference(kBigEndian, 8).Set(static_cast<std::int32_t>(count));

    for (const auto& list : m_lists)
    {
        for (const auto& block : list)
            encoder.EncodeSubBlock(*block);
    }
}

void CBlockLists::Decode(CDecoder& decoder)
{
    for (std::size_t count = decoder.GetCount(kBigEndian, 8); count > 0; --count)
        decoder.DecodeSubBlock(Append(ChooseList(decoder), nullptr));
}

std::size_t CBlockLists::ChooseList(CDecoder& decoder) const
{
    // Structures have no id to tell them apart, so a count of them is followed by one class only.
    if (m_classes.front().header == BlockHeader::None)
        return 0;

    const std::uint32_t id = decoder.PeekId(8);
    const CXelVersion& version = decoder.GetVersion();
    for (std::size_t list = 0; list < m_classes.size(); ++list)
    {
        const CBlockClass& candidate = m_classes[list];
        if (candidate.id == id && version >= candidate.versions.first && version < candidate.versions.end)
            return list;
    }
    decoder.ThrowUnknownSubBlock(id);
}

std::size_t CBlockLists::SizeOf(std::size_t list) const
{
    return m_lists[list].size();
}

const CBlock& CBlockLists::ElementOf(std::size_t list, std::size_t index, const CName& getter) const
{
    CheckIndex(index, SizeOf(list), getter);
    return *m_lists[list][index];
}

CBlock& CBlockLists::Append(std::size_t list, const CBlock* original)
{
    return *m_lists[list].emplace_back(std::unique_ptr<CBlock>(m_classes[list].create(original)));
}

void CBlockLists::ResetValue()
{
    for (auto& list : m_lists)
        list.clear();
}

void CEmbedded::Encode(CEncoder& encoder)
{
    encoder.EncodeSubBlock(Block());
}

void CEmbedded::Decode(CDecoder& decoder)
{
    decoder.DecodeSubBlock(Block());
}

} // namespace Rvt::ServerApi
