// Texts from message DLLs.
#pragma once

#include <windows.h>

#include <concepts>
#include <optional>
#include <string>
#include <vector>

// What stands for %1, %2 ... in a message text: a text, or a number in decimal.
class CInsert
{
public:
    CInsert(std::string text) : m_text(std::move(text)) {}
    CInsert(const char* text) : m_text(text ? text : "") {}
    CInsert(std::integral auto number) : m_text(std::to_string(number)) {}

    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

using CInserts = std::vector<CInsert>;

// The text of a message without its closing line end. `sources` says where to look (FORMAT_MESSAGE_FROM_...).
// An insert that is not given is empty, and a line "Label: %n" whose insert is empty is left out, so that one text
// reads well with and without its details.
std::optional<std::string> FormatMessageText(DWORD sources, HMODULE module, DWORD id, DWORD language,
                                             const CInserts& inserts);

// The path of one of the component's sibling files: the first place that has it, or else the last place.
std::string FindMessageDll(const std::string& fileName);

const std::string& GetFrameworkMessageDll();
const std::string& GetHardwareTestMessageDll();
