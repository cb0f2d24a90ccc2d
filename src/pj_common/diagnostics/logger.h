// Log records, the interface that takes them, and the entry and exit trace of a function.
#pragma once

#include <windows.h>

#include <concepts>
#include <span>
#include <string>
#include <string_view>

enum LogLevel : LONG
{
    kLogErrors = 1,
    kLogMessages = 2,
    kLogTraces = 3,
};

struct CLogRecord
{
    enum class Kind
    {
        Text,
        Error,
        Trace,
        Data,
    };

    enum Direction : LONG
    {
        kReceived = 1,
        kSent = 2,
    };

    CLogRecord& operator<<(const char* more)
    {
        text += more ? more : "";
        return *this;
    }
    CLogRecord& operator<<(std::integral auto number) { return *this << std::to_string(number).c_str(); }

    // The text as the writer gets it.
    const char* Text() const { return fixedText ? fixedText : text.c_str(); }

    Kind kind = Kind::Text;
    std::string text{};
    // In place of `text`, one that outlives the record, such as a function's name: every call writes a few of these,
    // and they are not copied.
    const char* fixedText = nullptr;
    HRESULT error = S_OK;
    bool entering = false;
    std::span<const BYTE> data{}; // the caller's, until the record has been logged
    Direction direction = kReceived;
};

inline CLogRecord CTextLogRecord(std::string text)
{
    return {.text = std::move(text)};
}

inline CLogRecord CErrorLogRecord(HRESULT error, std::string text)
{
    return {.kind = CLogRecord::Kind::Error, .text = std::move(text), .error = error};
}

inline CLogRecord CTraceLogRecord(bool entering, const char* function)
{
    return {.kind = CLogRecord::Kind::Trace, .fixedText = function ? function : "", .entering = entering};
}

inline CLogRecord CObjectLogRecord(bool constructing, const std::string& className)
{
    return CTextLogRecord((constructing ? "Constructing object " : "Destroying object ") + className);
}

inline CLogRecord CDataLogRecord(std::span<const BYTE> data, const char* text, CLogRecord::Direction direction)
{
    return {.kind = CLogRecord::Kind::Data, .fixedText = text ? text : "", .data = data, .direction = direction};
}

class IDLogInterface
{
public:
    virtual ~IDLogInterface() = default;
    virtual void Log(LogLevel level, const CLogRecord& record) noexcept = 0;
};

class CFunctionTrace
{
public:
    // The logger may be null; it and the name must outlive the trace.
    CFunctionTrace(IDLogInterface* log, const char* name) noexcept : m_log(log), m_name(name) { Write(true); }
    CFunctionTrace(const CFunctionTrace&) = delete;
    ~CFunctionTrace() { Write(false); }

private:
    void Write(bool entering) const noexcept;

    IDLogInterface* const m_log;
    const char* const m_name;
};
