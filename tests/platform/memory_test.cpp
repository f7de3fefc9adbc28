#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "tests/support/touched_block.h"

namespace {

constexpr int64_t kBlockKB = 64 * 1024;

}  // namespace

TEST(Memory, ResidentAndPeakAreReadAndPeakIsNotBelowResident) {
    const int64_t rss = platformResidentKB();
    const int64_t peak = platformPeakResidentKB();
    EXPECT_GT(rss, 0);
    EXPECT_GE(peak, rss);
}

TEST(Memory, PeakCountsTouchedPagesUntilReset) {
    ASSERT_EQ(platformResetPeakResident(), 0);
    const int64_t before = platformResidentKB();
    int64_t withBlock = 0;
    {
        TouchedBlock block(static_cast<size_t>(kBlockKB) * 1024);
        ASSERT_NE(block.p, nullptr);
        EXPECT_GE(platformResidentKB(), before + kBlockKB * 15 / 16);
        withBlock = platformPeakResidentKB();
    }
    // The block is gone but the peak remembers it ...
    EXPECT_GE(withBlock, before + kBlockKB * 15 / 16);
    // (The system's counts are exact only to some pages.)
    EXPECT_GE(platformPeakResidentKB(), before + kBlockKB * 15 / 16);
    // ... until the reset lowers it to the resident size without the block.
    ASSERT_EQ(platformResetPeakResident(), 0);
    const int64_t after = platformPeakResidentKB();
    EXPECT_LE(after, withBlock - kBlockKB * 7 / 8);
    EXPECT_GE(after, platformResidentKB() - 1024);
}
