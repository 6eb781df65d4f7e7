#include "platform/bigarray.h"

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>

// Lists grow from the ordinary allocator onto huge-page mappings and back; the values stay.
TEST(BigArrayTest, ValuesSurviveGrowingAcrossTheHugePageSizeAndShrinking) {
    BigArray<std::int64_t> a;
    constexpr std::int64_t n = 3'000'000;  // 24 MB
    for (std::int64_t i = 0; i < n; ++i) a.push_back(i * 7);
    ASSERT_EQ(std::int64_t(a.size()), n);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % alignof(std::int64_t), 0u);
    for (std::int64_t i = 0; i < n; i += 99'991) EXPECT_EQ(a[size_t(i)], i * 7);
    EXPECT_EQ(a.back(), (n - 1) * 7);

    const BigArray<std::int64_t> copy = a;
    EXPECT_EQ(copy, a);
    a.resize(1000);
    a.shrink_to_fit();
    EXPECT_EQ(a[999], 999 * 7);
    EXPECT_EQ(copy[size_t(n - 1)], (n - 1) * 7);
}

TEST(BigArrayTest, ElementsWithOwnMemoryAreDestroyedOnceWhenAHugeListIsFreed) {
    BigArray<QString> a;
    a.reserve(300'000);                                // 7 MB of string heads
    const QString shared = QString::fromUtf8("共用");  // on the heap: its count of users shows
    for (int i = 0; i < 300'000; ++i) a.push_back(i % 2 ? shared : QString::number(i));
    EXPECT_EQ(a[1], shared);
    EXPECT_EQ(a[299'998], "299998");
    a.clear();
    a.shrink_to_fit();
    EXPECT_TRUE(shared.isDetached());
}
