#include "surface/simplesurf.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "runtime/trace.h"

// Entries of a table numbered from 1 for n items: n + 1, and two for no item so that entry 1
// exists for a caller that reads the first item of an empty table.
static std::size_t tableSize(int n) {
    return static_cast<std::size_t>(std::max(n, 1)) + 1;
}

// Sizes one of the tables for n items: fill assigns every array the given number of entries.
// A negative n returns 1 and leaves the table alone; a failed allocation empties the table and
// returns 2.
template <typename Table, typename Fill>
static int allocTable(const char* name, int n, Table* table, Fill fill) {
    TraceFrame frame(29861, name);
    if (n < 0) {
        traceError(29861, 1);
        return 1;
    }
    try {
        fill(tableSize(n));
    } catch (const std::bad_alloc&) {
        *table = Table{};
        traceError(29861, 2);
        return 2;
    }
    table->count = n;
    return 0;
}

int srfit3AlcSimpleSurface(int n, SimpleSurface* table) {
    return allocTable("srfit3AlcSimpleSurface", n, table, [table](std::size_t size) {
        table->flags.assign(size, 0);
        table->polysrf.assign(size, PolyProxy{});
        table->simplesrf.assign(size, Bsf{});
        table->frames.assign(size, RegionProp{});
    });
}

int srfit3AlcSimpleNode(int n, SimpleNode* table) {
    return allocTable("srfit3AlcSimpleNode", n, table, [table](std::size_t size) {
        table->flags.assign(size, 0);
        table->pnts.assign(3 * size, 0.0);
    });
}

int srfit3AlcSimpleCurve(int n, SimpleCurve* table) {
    return allocTable("srfit3AlcSimpleCurve", n, table, [table](std::size_t size) {
        table->flags.assign(size, 0);
        table->curves.assign(size, Bcv{});
    });
}

void srfit3SetSimpleFitCtrl(int n, const uint8_t* rflags, std::vector<SimpleFitCtrl>* ctrl) {
    ctrl->assign(n < 0 ? 1 : n + 1, SimpleFitCtrl{});
    for (int i = 1; i <= n; ++i) {
        if (rflags[i] == 0) continue;
        (*ctrl)[i] = SimpleFitCtrl{3, 3, 2, 2, 2, 2, 1.0, 20.0, 20.0};
    }
}

int srfit3FreSimpleTables(SimpleNode* nodes, SimpleCurve* curves, SimpleSurface* table,
                          std::vector<SimpleSurfProp>* props) {
    if (nodes != nullptr) *nodes = SimpleNode{};
    if (curves != nullptr) {
        for (int i = 1; i <= curves->count && i < static_cast<int>(curves->flags.size()) &&
                        i < static_cast<int>(curves->curves.size());
             ++i) {
            if (curves->flags[i] != 0) cagdFreBcv(&curves->curves[i]);
        }
        *curves = SimpleCurve{};
    }
    if (table != nullptr) {
        for (int i = 1; i <= table->count && i < static_cast<int>(table->flags.size()) &&
                        i < static_cast<int>(table->simplesrf.size());
             ++i) {
            if (table->flags[i] != 0) cagdFreBsf(&table->simplesrf[i]);
        }
        *table = SimpleSurface{};
    }
    if (props != nullptr) {
        props->clear();
        props->shrink_to_fit();
    }
    return 0;
}
