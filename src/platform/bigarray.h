#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

// An allocator for the few big lists of a grid (tens of megabytes, one element per quotation):
// they are put on huge pages where the system offers them. Memory is faulted in page by page on
// first touch; on a virtual machine each 4 KiB fault cost about 10 µs, and filling a list of
// 200,000 quotations took 10,000 of them, a fifth of the grid's build. Small lists and systems
// without huge pages take the ordinary allocator.
template <class T>
class BigArrayAllocator {
  public:
    using value_type = T;

    BigArrayAllocator() = default;
    template <class U>
    BigArrayAllocator(const BigArrayAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
#ifdef __linux__
        if (bytes >= kHugeFrom) {
            const std::size_t size = rounded(bytes);
            // Mapped one huge page larger, then trimmed to a huge-page boundary.
            void* raw =
                mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (raw == MAP_FAILED) throw std::bad_alloc();
            char* const base = static_cast<char*>(raw);
            char* const aligned = reinterpret_cast<char*>(
                (reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1));
            if (aligned > base) munmap(base, std::size_t(aligned - base));
            const std::size_t tail = std::size_t(base + size + kHugePage - (aligned + size));
            if (tail > 0) munmap(aligned + size, tail);
            madvise(aligned, size, MADV_HUGEPAGE);
            return reinterpret_cast<T*>(aligned);
        }
#endif
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T* p, std::size_t n) noexcept {
#ifdef __linux__
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kHugeFrom) {
            munmap(p, rounded(bytes));
            return;
        }
#endif
        std::allocator<T>().deallocate(p, n);
    }

    friend bool operator==(const BigArrayAllocator&, const BigArrayAllocator&) {
        return true;
    }

  private:
    static constexpr std::size_t kHugePage = std::size_t(2) << 20;
    static constexpr std::size_t kHugeFrom = std::size_t(4) << 20;
    static std::size_t rounded(std::size_t bytes) {
        return (bytes + kHugePage - 1) & ~(kHugePage - 1);
    }
};

template <class T>
using BigArray = std::vector<T, BigArrayAllocator<T>>;
