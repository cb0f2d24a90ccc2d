// Counts the calls of a simulated party by name, and makes the chosen ones fail.
#pragma once

#include "com/handles.h"

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace sim
{

class CallBook
{
public:
    // Until it is set back to S_OK, after `passing` more calls that succeed. A getter that is given S_FALSE succeeds
    // without handing anything out.
    void Fail(std::string_view name, HRESULT hr, int passing = 0)
    {
        const std::scoped_lock lock(m_lock);
        Entry& entry = Find(name);
        entry.result = hr;
        entry.passing = passing;
    }

    int Count(std::string_view name)
    {
        const std::scoped_lock lock(m_lock);
        return Find(name).count;
    }

    // Runs once, on the caller's thread, at the next call of this name and before that call does its work.
    void BeforeNext(std::string_view name, std::function<void()> handler)
    {
        const std::scoped_lock lock(m_lock);
        Find(name).before = std::move(handler);
    }

    HRESULT Enter(std::string_view name)
    {
        std::function<void()> before;
        HRESULT result = S_OK;
        {
            const std::scoped_lock lock(m_lock);
            Entry& entry = Find(name);
            ++entry.count;
            if (entry.passing > 0)
                --entry.passing;
            else
                result = entry.result;
            before = std::exchange(entry.before, nullptr);
        }
        if (before)
            before();
        return result;
    }

private:
    struct Entry
    {
        int count = 0;
        HRESULT result = S_OK;
        int passing = 0;
        std::function<void()> before;
    };

    Entry& Find(std::string_view name)
    {
        const auto found = m_entries.find(name);
        return found != m_entries.end() ? found->second : m_entries[std::string(name)];
    }

    CComCriticalSection m_lock;
    std::map<std::string, Entry, std::less<>> m_entries;
};

} // namespace sim
