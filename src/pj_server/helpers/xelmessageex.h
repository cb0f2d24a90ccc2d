// Xel messages that are built by hand, where no generated class exists. Numbers are big-endian.
#pragma once

#include "pj_common/communicationstream/message.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// An append that the frame cannot describe throws std::logic_error, so that nothing wrapped reaches the phone.
class XelMessageEx : public Rvt::Communication::CXelMessage
{
public:
    XelMessageEx(BYTE messageId, BYTE resource, IDLogInterface* log, std::initializer_list<BYTE> payload = {});

    void AppendByte(BYTE value);
    void AppendWord(WORD value);
    void AppendDword(DWORD value);
    void AppendFiller() { AppendByte(0); }
    void AppendFillers(int count);
    // Exactly `size` bytes: the text while it lasts, then zeros.
    void AppendString(const char* text, std::int8_t size);

    // Appends the count byte that AddSubBlock keeps up to date.
    void BeginSubBlocks();
    // Appends a sub-block's header; `length` counts the whole sub-block, whose body the caller appends.
    void AddSubBlock(BYTE id, BYTE length);

    // Bytes past the end of the message read as 0.
    static WORD ReadWord(std::span<const BYTE> message, std::size_t offset);
    static DWORD ReadDword(std::span<const BYTE> message, std::size_t offset);
    // Zero bytes are left out wherever they stand in the field.
    static std::string ReadString(std::span<const BYTE> message, std::size_t offset, int size);

private:
    std::optional<std::size_t> m_countOffset;
};
