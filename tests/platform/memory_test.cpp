#include "platform/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr int64_t kBlockKB = 64 * 1024;

// A block of kBlockKB mapped straight from the system (not through the heap, whose freed memory
// may stay resident) with every page touched, so that all of it is resident.
struct TouchedBlock {
    TouchedBlock() {
        p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            p = nullptr;
            return;
        }
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        for (size_t at = 0; at < size; at += page) static_cast<volatile char*>(p)[at] = 1;
    }
    ~TouchedBlock() {
        if (p != nullptr) munmap(p, size);
    }
    TouchedBlock(const TouchedBlock&) = delete;
    TouchedBlock& operator=(const TouchedBlock&) = delete;
    const size_t size = static_cast<size_t>(kBlockKB) * 1024;
    void* p = nullptr;
};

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
        TouchedBlock block;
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
