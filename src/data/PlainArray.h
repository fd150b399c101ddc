#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// A growing array of plain values. It grows in place where the allocator can
// (realloc), so that loading a large column never holds an old and a new copy
// of it at once, as a std::vector does while it moves its elements.
template<typename T> class PlainArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PlainArray() = default;
    PlainArray(PlainArray &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
    {}
    PlainArray &operator=(PlainArray &&other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        return *this;
    }
    ~PlainArray() { std::free(m_data); }

    size_t size() const { return m_size; }
    const T *data() const { return m_data; }
    const T &operator[](size_t i) const { return m_data[i]; }
    void push_back(T value)
    {
        if (m_size == m_capacity)
            reserveFor(1);
        m_data[m_size++] = value;
    }
    void append(const T *values, size_t count)
    {
        if (m_size + count > m_capacity)
            reserveFor(count);
        if (count > 0)
            std::memcpy(m_data + m_size, values, count * sizeof(T));
        m_size += count;
    }

private:
    void reserveFor(size_t extra)
    {
        const size_t capacity = std::max({m_capacity * 2, m_size + extra, size_t(64)});
        T *grown = static_cast<T *>(std::realloc(m_data, capacity * sizeof(T)));
        if (!grown)
            throw std::bad_alloc();
        m_data = grown;
        m_capacity = capacity;
    }

    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
