#include "app/attribute.h"

#include <cstddef>

#include "runtime/trace.h"

// The colour of the primitive types shared by patterns 2 and 3 (1 or 11 white, 2 or 12 magenta,
// 3 or 13 yellow, 4 or 14 cyan); -1 for any other type.
static int primitiveColour(int t) {
    switch (t) {
        case 1:
        case 11:
            return 8;
        case 2:
        case 12:
            return 6;
        case 3:
        case 13:
            return 5;
        case 4:
        case 14:
            return 7;
        default:
            return -1;
    }
}

// The colour of one surface by the pattern: t its region type, zone its zone byte, region its
// region number.
static int surfaceColour(int pattern, int t, int zone, int region) {
    const int prim = primitiveColour(t);
    switch (pattern) {
        case 0:
            return 3;
        case 1:
            return t == 20 || t == 21 ? 2 : 3;
        case 2:
            if (prim > 0) return prim;
            if (t == 20 || t == 21) return 2;
            if (t == 22) return 3;
            if (t == 0) return zone == 0 ? 3 : zone == 3 ? 4 : 0;
            return 0;
        case 3:
            if (prim > 0) return prim;
            return t == 20 || t == 21 || t == 22 ? 2 : 3;
        case 4:
            if (t == 0 || t == 1 || t == 11) return 3;
            if (t == 20) return region % 5 + 4;
            return t == 21 ? 2 : 0;
        case 11:
            switch (t) {
                case 40:
                    return 3;
                case 41:
                    return 4;
                case 42:
                    return 5;
                case 43:
                    return 6;
                case 44:
                    return 2;
                case 45:
                    return 7;
                default:
                    return 3;
            }
        default:
            return 0;
    }
}

int srfit3SetAttribute(int pattern, int n, const std::vector<unsigned char>& flags,
                       const std::vector<RegionInfo>& info,
                       const std::vector<FragmentClass>& fclass,
                       std::vector<SurfaceAttribute>* attr) {
    TraceFrame frame(31205, "srfit3SetAttribute");
    const int count = n > 0 ? n : 0;
    attr->assign(static_cast<size_t>(count) + 1, SurfaceAttribute{});
    for (int i = 1; i <= count; i++) {
        const size_t si = static_cast<size_t>(i);
        if (si >= flags.size() || flags[si] == 0) continue;
        const FragmentClass fc = si < fclass.size() ? fclass[si] : FragmentClass{};
        // A region number that names no RegionInfo entry counts as type 0.
        const int t = fc.region >= 0 && static_cast<size_t>(fc.region) < info.size()
                          ? info[static_cast<size_t>(fc.region)].type
                          : 0;
        (*attr)[si].colour = surfaceColour(pattern, t, fc.zone, fc.region);
    }
    return 0;
}
