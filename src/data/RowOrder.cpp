/*
 * Keeps the order of physical rows in blocks, where a block's id is its fixed index in m_blocks
 * and m_sequence lists the ids in order. m_starts and m_place are derived from these two and must
 * be brought up to date after every insert or removal. m_blockOf is built by the first indexOf
 * that needs it, and insert and removeAt maintain it from then on.
 */
#include "RowOrder.h"

#include <algorithm>
#include <numeric>

int RowOrder::indexOf(int physical) const
{
    if (m_inSequence)
        return physical >= 0 && physical < m_size ? physical : -1;
    if (!m_blockOfBuilt) {
        // Made on the first look-up: a set that is only read never needs it.
        m_blockOf.assign(size_t(m_capacity), -1);
        for (int id : m_sequence) {
            for (int p : m_blocks[size_t(id)])
                m_blockOf[size_t(p)] = id;
        }
        m_blockOfBuilt = true;
    }
    if (physical < 0 || size_t(physical) >= m_blockOf.size() || m_blockOf[size_t(physical)] < 0)
        return -1;
    const int id = m_blockOf[size_t(physical)];
    const std::vector<int> &block = m_blocks[size_t(id)];
    const auto at = std::find(block.begin(), block.end(), physical);
    if (at == block.end())
        return -1;
    // A row at offset 5 of a block that starts at 1024 is at position 1029.
    return m_starts[size_t(m_place[size_t(id)])] + int(at - block.begin());
}

// The index must be from 0 to size(), and the physical row must not be negative or already in the
// order.
void RowOrder::insert(int index, int physical)
{
    makeBlocks();
    // An order that was empty has no block yet, so one is made to take the row.
    if (m_sequence.empty()) {
        m_blocks.emplace_back();
        m_sequence.push_back(int(m_blocks.size()) - 1);
        m_starts.push_back(0);
        m_place.resize(m_blocks.size());
        m_place[size_t(m_sequence[0])] = 0;
    }
    const int place = index >= m_size ? int(m_sequence.size()) - 1 : placeOf(index);
    const int id = m_sequence[size_t(place)];
    std::vector<int> &block = m_blocks[size_t(id)];
    block.insert(block.begin() + (index - m_starts[size_t(place)]), physical);
    m_capacity = std::max(m_capacity, physical + 1);
    if (m_blockOfBuilt) {
        if (size_t(physical) >= m_blockOf.size())
            m_blockOf.resize(size_t(physical) + 1, -1);
        m_blockOf[size_t(physical)] = id;
    }
    ++m_size;
    // No block changes its place here, so only the later starts move by one.
    if (block.size() <= size_t(2 * BlockSize)) {
        for (size_t b = size_t(place) + 1; b < m_sequence.size(); ++b)
            ++m_starts[b];
        return;
    }
    // A block grown to twice its size is split in two.
    std::vector<int> second(block.begin() + BlockSize, block.end());
    // With 2049 rows, 1024 stay and 1025 go to the new block. This is the last use of block: the
    // push_back below may move the vectors and leave the reference dangling.
    block.resize(size_t(BlockSize));
    m_blocks.push_back(std::move(second));
    const int newId = int(m_blocks.size()) - 1;
    if (m_blockOfBuilt) {
        for (int p : m_blocks[size_t(newId)])
            m_blockOf[size_t(p)] = newId;
    }
    m_sequence.insert(m_sequence.begin() + place + 1, newId);
    // The 0 only holds the slot; restart computes the real start.
    m_starts.insert(m_starts.begin() + place + 1, 0);
    m_place.resize(m_blocks.size());
    restart(place);
}

void RowOrder::removeAt(int index)
{
    // remove() passes -1 for a row that is not in the order, which ends here without effect.
    if (index < 0 || index >= m_size)
        return;
    makeBlocks();
    const int place = placeOf(index);
    const int id = m_sequence[size_t(place)];
    std::vector<int> &block = m_blocks[size_t(id)];
    const auto at = block.begin() + (index - m_starts[size_t(place)]);
    if (m_blockOfBuilt)
        m_blockOf[size_t(*at)] = -1;
    block.erase(at);
    --m_size;
    // The emptied block leaves the sequence but keeps its slot in m_blocks, so the other ids stay
    // valid. A sole block stays, empty, for the next insert.
    if (block.empty() && m_sequence.size() > 1) {
        m_sequence.erase(m_sequence.begin() + place);
        m_starts.erase(m_starts.begin() + place);
        restart(place);
        return;
    }
    for (size_t b = size_t(place) + 1; b < m_sequence.size(); ++b)
        --m_starts[b];
}

// Leaves the in-sequence state for good until assignSequence: 2500 rows become blocks of 1024,
// 1024 and 452, starting at 0, 1024 and 2048.
void RowOrder::makeBlocks()
{
    if (!m_inSequence)
        return;
    m_inSequence = false;
    for (int first = 0; first < m_size; first += BlockSize) {
        std::vector<int> block(size_t(std::min(BlockSize, m_size - first)));
        std::iota(block.begin(), block.end(), first);
        m_blocks.push_back(std::move(block));
        m_sequence.push_back(int(m_blocks.size()) - 1);
    }
    m_starts.resize(m_sequence.size());
    m_place.resize(m_blocks.size());
    restart(0);
}

void RowOrder::restart(int place)
{
    for (size_t b = size_t(std::max(place, 0)); b < m_sequence.size(); ++b) {
        // Each start builds on the one before, so the starts ahead of place must already be right.
        m_starts[b] =
            b == 0 ? 0 : m_starts[b - 1] + int(m_blocks[size_t(m_sequence[b - 1])].size());
        m_place[size_t(m_sequence[b])] = int(b);
    }
    m_last = 0;
}
