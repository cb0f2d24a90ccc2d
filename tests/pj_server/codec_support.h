// Bytes written as hex text, and what the message layer throws.
#pragma once

#include "pj_server/helpers/vqa_impl.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

// ".." stands for a filler.
inline ByteVector Bytes(const std::string& hex, BYTE filler = 0)
{
    ByteVector bytes;
    std::istringstream text(hex);
    for (std::string word; text >> word;)
        bytes.push_back(word == ".." ? filler : static_cast<BYTE>(std::stoul(word, nullptr, 16)));
    return bytes;
}

// The frame around a message id and its body.
inline ByteVector Frame(BYTE resource, const ByteVector& body)
{
    const auto length = static_cast<DWORD>(body.size() + 3);
    ByteVector frame{0x00, 0x00, 0x10, resource, HiByte(length), LoByte(length), 0x00, 0x00, 0x00};
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

inline ByteVector Frame(BYTE resource, const std::string& body)
{
    return Frame(resource, Bytes(body));
}

// The exception that the action throws; its code is 0 when it throws none.
inline Rvt::ServerApi::CException ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const Rvt::ServerApi::CException& error)
    {
        return error;
    }
    return {"", S_OK, "nothing was thrown"};
}

// Whether the error has the code, and its text shows the inserts in this order.
inline testing::AssertionResult IsError(const Rvt::ServerApi::CException& error, DWORD code,
                                        const std::vector<std::string>& inserts = {})
{
    const std::string& text = error.GetDescription();
    if (static_cast<DWORD>(error.GetHr()) != code)
        return testing::AssertionFailure() << "code " << Rvt::ServerApi::HexInsert(error.GetHr()) << ": " << text;
    std::size_t position = 0;
    for (const std::string& insert : inserts)
    {
        position = text.find(insert, position);
        if (position == std::string::npos)
            return testing::AssertionFailure() << '"' << insert << "\" is missing from: " << text;
        position += insert.size();
    }
    return testing::AssertionSuccess();
}

inline std::string LocationOf(const std::function<void()>& action)
{
    return ErrorOf(action).GetLocation();
}

#define EXPECT_ERROR(statement, ...) EXPECT_TRUE(IsError(ErrorOf([&] { statement; }), __VA_ARGS__))
