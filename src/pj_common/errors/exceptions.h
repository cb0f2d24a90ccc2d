// The component's exceptions. Each becomes an HRESULT at the boundary of a COM method (boundary.h).
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <utility>

namespace Rvt
{

class CException : public std::exception
{
public:
    explicit CException(std::string text) : m_text(std::move(text)) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

// A failure that the callee or the thrower has reported already: the boundary only returns it.
class CHrException : public CException
{
public:
    CHrException(std::string location, HRESULT hr) : CException(std::move(location)), m_hr(hr) {}
    HRESULT GetHr() const { return m_hr; }

private:
    HRESULT m_hr;
};

// The awaited reply, cut inside its fields: it is no answer, reported already. A path that a refusal of the phone
// takes is not taken for it.
class CCutReplyException : public CHrException
{
public:
    using CHrException::CHrException;
};

// A request that the stream library did not send: the phone never heard it, and so cannot have refused it.
class CUnsentRequestException : public CHrException
{
public:
    using CHrException::CHrException;
};

// A failure that nobody has reported yet: the boundary does.
class CHrUnhandledException : public CException
{
public:
    CHrUnhandledException(std::string location, HRESULT hr) : CException(std::move(location)), m_hr(hr) {}
    HRESULT GetHr() const { return m_hr; }

private:
    HRESULT m_hr;
};

namespace ServerApi
{

// A failure of the message layer. The stream reports it with its own code, description and location.
class CException : public std::exception
{
public:
    CException(std::string location, HRESULT hr, std::string description)
        : m_location(std::move(location)), m_hr(hr), m_description(std::move(description))
    {
    }
    const char* what() const noexcept override { return m_description.c_str(); }
    const std::string& GetLocation() const { return m_location; }
    HRESULT GetHr() const { return m_hr; }
    const std::string& GetDescription() const { return m_description; }

private:
    std::string m_location;
    HRESULT m_hr;
    std::string m_description;
};

} // namespace ServerApi
} // namespace Rvt
