/*
 * Keeps each distinct text once in large character blocks and finds it again through an
 * open-addressing table of hashes. IdArray stores runs of text numbers in fixed blocks, so each
 * run stays contiguous. CellPool::intern probes the table first. On a miss it copies the text into
 * a block, records the text's span and hash, and grows the table before it becomes half full.
 */
#include "report/cellpool.h"

#include <QHash>
#include <cstring>

namespace {
std::uint32_t hashOf(QStringView text) {
    return std::uint32_t(qHash(text, 0));
}
}  // namespace

// Number 0 is the empty text and never enters the slots. used_ starting at kBlock makes the first
// real text open a fresh block. The slot count must stay a power of two, because every probe masks
// with size minus one.
CellPool::CellPool() {
    spans_.push_back({0, 0, 0});
    hashes_.push_back(hashOf(QStringView()));
    blocks_.push_back(std::make_unique<QChar[]>(1));
    used_ = kBlock;
    slots_.assign(1024, 0);
}

// Rehashes from the stored hashes instead of the texts, starting at number 1, and stores number +
// 1 so that a 0 slot still means free.
void CellPool::grow() {
    std::vector<std::uint32_t> slots(slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t id = 1; id < spans_.size(); ++id) {
        std::size_t i = hashes_[id] & mask;
        while (slots[i]) i = (i + 1) & mask;
        slots[i] = id + 1;
    }
    slots_.swap(slots);
}

std::uint32_t CellPool::intern(QStringView text) {
    if (text.isEmpty()) return 0;
    const std::uint32_t h = hashOf(text);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (const std::uint32_t slot = slots_[i]) {
        const std::uint32_t id = slot - 1;
        // The hashes are compared first, so two texts are compared only when their hashes match.
        if (hashes_[id] == h && this->text(id) == text) return id;
        i = (i + 1) & mask;
    }
    // A new text: into the last block, or a fresh one (a long text gets a block of its own size).
    const std::uint32_t n = std::uint32_t(text.size());
    if (used_ + n > kBlock) {
        blocks_.push_back(std::make_unique<QChar[]>(std::max(n, kBlock)));
        used_ = 0;
    }
    const std::uint32_t block = std::uint32_t(blocks_.size() - 1);
    std::memcpy(static_cast<void*>(blocks_.back().get() + used_), text.data(), n * sizeof(QChar));
    const std::uint32_t id = std::uint32_t(spans_.size());
    spans_.push_back({block, used_, n});
    hashes_.push_back(h);
    // An oversized text marks its own block as full. For example, a 70000-character text gets a
    // 70000-character block, used_ becomes 65536, and the next text opens a new block.
    used_ = n > kBlock ? kBlock : used_ + n;
    slots_[i] = id + 1;
    // spans_ counts the empty text too. With 1024 slots, adding number 512 makes 513 * 2 > 1024,
    // so the table grows to 2048.
    if (spans_.size() * 2 > slots_.size()) grow();
    return id;
}

std::uint64_t IdArray::append(const std::uint32_t* ids, std::uint32_t count) {
    count = std::min<std::uint32_t>(count, std::uint32_t(kBlock));
    std::uint64_t at = size_;
    const std::uint64_t inBlock = at & (kBlock - 1);
    // A run never straddles two blocks. For example, with size_ 65530 and count 10, the run starts
    // at 65536 in a new block and size_ becomes 65546.
    if (at == std::uint64_t(blocks_.size()) * kBlock || inBlock + count > kBlock) {
        // Start a new block (the rest of the last one stays unused).
        at = std::uint64_t(blocks_.size()) * kBlock;
        blocks_.push_back(std::make_unique<std::uint32_t[]>(kBlock));
    }
    if (count)
        std::memcpy(blocks_[std::size_t(at >> kShift)].get() + (at & (kBlock - 1)), ids,
                    count * sizeof(std::uint32_t));
    size_ = at + count;
    return at;
}
