// The shared pointer that carries message bytes. Using an empty one throws instead of crashing.
#pragma once

#include <memory>
#include <stdexcept>
#include <utility>

template <class T>
class counting_ptr
{
public:
    counting_ptr() = default;
    explicit counting_ptr(T value) : m_object(std::make_shared<T>(std::move(value))) {}

    explicit operator bool() const { return m_object != nullptr; }
    T* operator->() const { return &**this; }

    T& operator*() const
    {
        if (!m_object)
            throw std::logic_error("use of NULL counting_ptr");
        return *m_object;
    }

private:
    std::shared_ptr<T> m_object;
};
