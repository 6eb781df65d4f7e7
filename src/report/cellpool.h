#pragma once
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <vector>

// Texts kept once however often they are given: a report repeats its supplier names, units and
// item names on thousands of rows. Each distinct text gets a number; number 0 is the empty text.
// The report document and the row buffer of one preview share a pool.
class CellPool {
  public:
    CellPool();
    // The number of `text`, adding it when new.
    std::uint32_t intern(QStringView text);
    QStringView text(std::uint32_t id) const {
        const Span& s = spans_[id];
        return QStringView(blocks_[s.block].get() + s.offset, qsizetype(s.length));
    }
    std::uint32_t size() const { return std::uint32_t(spans_.size()); }

  private:
    struct Span {
        std::uint32_t block, offset, length;
    };
    void grow();

    static constexpr std::uint32_t kBlock = 1u << 16;  // characters a block
    std::vector<std::unique_ptr<QChar[]>> blocks_;
    std::uint32_t used_ = kBlock;  // characters used of the last block
    std::vector<Span> spans_;
    std::vector<std::uint32_t> hashes_;  // per text
    std::vector<std::uint32_t> slots_;   // open addressing: text number + 1, 0 when free
};

// A growing array of numbers in blocks: no copy of everything when it grows.
class IdArray {
  public:
    // Appends `count` numbers (at most a block's worth) in one block; returns where they begin.
    std::uint64_t append(const std::uint32_t* ids, std::uint32_t count);
    std::uint64_t size() const { return size_; }
    static constexpr std::uint32_t maxRun() { return std::uint32_t(kBlock); }
    const std::uint32_t* at(std::uint64_t index) const {
        return blocks_[std::size_t(index >> kShift)].get() + (index & (kBlock - 1));
    }
    void clear() {
        blocks_.clear();
        size_ = 0;
    }

  private:
    static constexpr int kShift = 16;
    static constexpr std::uint64_t kBlock = 1u << kShift;
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
    std::uint64_t size_ = 0;
};
