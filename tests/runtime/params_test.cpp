#include "runtime/params.h"

#include <gtest/gtest.h>

#include <type_traits>

// The records are copied as whole values and must be defined before any default is set.
TEST(ParamRecords, ArePlainValuesThatStartAtZero) {
    static_assert(std::is_trivially_copyable_v<SysParam> &&
                  std::is_trivially_copyable_v<SuperParam>);
    static_assert(std::is_same_v<decltype(GenParam::leadval), double>);
    SysParam sys;
    GenParam gen;
    SegParam seg;
    SuperParam super;
    SmoothParam smooth;
    EXPECT_EQ(sys.segflg, 0);
    EXPECT_EQ(gen.leadval, 0.0);
    EXPECT_EQ(gen.remapflg, 0);
    EXPECT_EQ(seg.numring, 0);
    EXPECT_EQ(seg.sharelimit, 0.0);
    EXPECT_EQ(super.smoother.smoothtol, 0.0);
    EXPECT_EQ(smooth.limitnum, 0);
}
