// The fields that hold sub-blocks and structures.
#pragma once

#include "pj_server/helpers/generated.h"

#include <memory>

namespace Rvt::ServerApi
{

// What a list knows about the class of its elements.
struct CBlockClass
{
    BlockHeader header;
    BYTE id;
    CVersions versions;
    // A copy of `original`, or a new block when that is null.
    CBlock* (*create)(const CBlock* original);
};

// An 8-bit count and that many blocks, kept in one list for each class. Encoding writes list after list; decoding
// takes the blocks in any order, and chooses the class of a sub-block by its id and the version of the message.
class CBlockLists : public CField
{
public:
    CBlockLists(const CBlockLists& other);
    CBlockLists& operator=(const CBlockLists& other);
    ~CBlockLists();

    void Encode(CEncoder& encoder) override;
    void Decode(CDecoder& decoder) override;

protected:
    explicit CBlockLists(std::span<const CBlockClass> classes);

    std::size_t SizeOf(std::size_t list) const;
    const CBlock& ElementOf(std::size_t list, std::size_t index, const CName& getter) const;
    CBlock& Append(std::size_t list, const CBlock* original);

private:
    void ResetValue() override;
    std::size_t ChooseList(CDecoder& decoder) const;

    std::span<const CBlockClass> m_classes;
    std::vector<std::vector<std::unique_ptr<CBlock>>> m_lists;
};

// A class with such a field defines its constructor in its server's .cpp file, so that the code of the blocks is
// compiled there and not in every file that uses the message.
template <class... Blocks>
class Lists : public CBlockLists
{
public:
    Lists() : CBlockLists(Classes()) {}

    template <class Block>
    std::size_t Count() const
    {
        return SizeOf(ListOf<Block>());
    }

    template <class Block>
    const Block& At(std::size_t index, const CName& getter) const
    {
        return static_cast<const Block&>(ElementOf(ListOf<Block>(), index, getter));
    }

    template <class Block>
    void Add(const Block& block)
    {
        Append(ListOf<Block>(), &block);
    }

private:
    template <class Block>
    static consteval std::size_t ListOf()
    {
        static_assert((std::is_same_v<Block, Blocks> || ...), "the message has no list of this class");
        std::size_t list = 0;
        (void)((std::is_same_v<Block, Blocks> || (++list, false)) || ...);
        return list;
    }

    template <class Block>
    static CBlock* Create(const CBlock* original)
    {
        return original ? new Block(static_cast<const Block&>(*original)) : new Block;
    }

    static std::span<const CBlockClass> Classes()
    {
        static constexpr CBlockClass kClasses[] = {
            {Blocks::kHeader, Blocks::kId, Blocks::kVersions, &Create<Blocks>}...};
        return kClasses;
    }
};

// The accessors of the list of class C<Name> in the member m_lists: Get<Name>(index), Get<Name>Count(), Add<Name>().
#define XEL_LIST_GETTERS(Name) XEL_LIST_GETTERS_AS(Name, C##Name)
#define XEL_LIST_GETTERS_AS(Spelling, Block)                                                                           \
    const Block& Get##Spelling(std::size_t index) const                                                                \
    {                                                                                                                  \
        return m_lists.At<Block>(index, Name(__func__, "()"));                                                         \
    }                                                                                                                  \
    std::size_t Get##Spelling##Count() const                                                                           \
    {                                                                                                                  \
        return m_lists.Count<Block>();                                                                                 \
    }
#define XEL_LIST_ADDER(Name)                                                                                           \
    void Add##Name(const C##Name& block)                                                                               \
    {                                                                                                                  \
        m_lists.Add(block);                                                                                            \
    }

// One structure, flagged as a whole.
class CEmbedded : public CField
{
public:
    void Encode(CEncoder& encoder) override;
    void Decode(CDecoder& decoder) override;

protected:
    CEmbedded() : CField(true) {}

private:
    virtual CBlock& Block() = 0;
};

template <class T>
class Embedded final : public CEmbedded
{
    friend class CGenerated;
    const T& Get() const { return m_block; }
    CBlock& Block() override { return m_block; }
    void ResetValue() override { m_block = T(); }

    T m_block;
};

} // namespace Rvt::ServerApi
