#pragma once

#include <algorithm>
#include <vector>

// The rows of a set in their order, and where each one is: order[i] is the
// physical row at position i. The order is kept in blocks of about a thousand
// rows, each with the position it starts at, and every physical row knows its
// block; so finding a position, inserting and removing cost the same at the
// end of a million rows as at the start: a search within one block and a
// pass over the blocks' starts. The rows as loaded, 0 .. size-1, need no
// blocks: they are made at the first insert or removal.
class RowOrder
{
public:
    int size() const { return m_size; }
    int operator[](int index) const
    {
        if (m_inSequence)
            return index;
        const int place = placeOf(index);
        return m_blocks[size_t(m_sequence[size_t(place)])][size_t(index - m_starts[size_t(place)])];
    }
    template<typename F> void forEach(F f) const
    {
        if (m_inSequence) {
            for (int physical = 0; physical < m_size; ++physical)
                f(physical);
            return;
        }
        for (int id : m_sequence) {
            for (int physical : m_blocks[size_t(id)])
                f(physical);
        }
    }

    // -1 when the physical row is not in the order.
    int indexOf(int physical) const;

    // The rows 0 .. count-1 in that order.
    void assignSequence(int count)
    {
        clear();
        m_capacity = count;
        m_size = count;
        m_inSequence = true;
    }
    void clear()
    {
        m_blocks.clear();
        m_sequence.clear();
        m_starts.clear();
        m_place.clear();
        m_blockOf.clear();
        m_blockOfBuilt = false;
        m_capacity = 0;
        m_size = 0;
        m_last = 0;
        m_inSequence = false;
    }
    void insert(int index, int physical);
    void append(int physical) { insert(size(), physical); }
    void remove(int physical) { removeAt(indexOf(physical)); }
    void removeAt(int index);

private:
    static constexpr int BlockSize = 1024;

    void makeBlocks();

    // The place in m_sequence of the block that holds position index.
    int placeOf(int index) const
    {
        const size_t last = size_t(m_last);
        if (last < m_sequence.size() && index >= m_starts[last] &&
            size_t(index - m_starts[last]) < m_blocks[size_t(m_sequence[last])].size())
            return m_last;
        const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), index);
        m_last = int(after - m_starts.begin()) - 1;
        return m_last;
    }
    // The starts and places of the blocks from place on.
    void restart(int place);

    std::vector<std::vector<int>> m_blocks; // by block id
    std::vector<int> m_sequence;            // block ids in order
    std::vector<int> m_starts;              // by place in m_sequence: the first position
    std::vector<int> m_place;               // by block id: its place in m_sequence
    mutable std::vector<int> m_blockOf;     // by physical row: its block id, or -1
    mutable bool m_blockOfBuilt = false;
    int m_capacity = 0; // one more than the largest physical row
    int m_size = 0;
    // Still the rows 0 .. size-1 in that order, as a set is loaded: position
    // and physical row are the same, and there are no blocks.
    bool m_inSequence = false;
    mutable int m_last = 0; // the place last found: rows are mostly read in order
};
