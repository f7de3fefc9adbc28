#include "surface/simplesurf.h"

#include "runtime/trace.h"

int srfit3AlcSimpleSurface(int n, SimpleSurface* table) {
    TraceFrame frame(29861, "srfit3AlcSimpleSurface");
    if (n <= 0) return 0;
    table->count = n;
    table->flags.assign(n + 1, 0);
    table->polysrf.assign(n + 1, PolyProxy{});
    table->simplesrf.assign(n + 1, Bsf{});
    table->frames.assign(n + 1, RegionProp{});
    return 0;
}

int srfit3AlcSimpleNode(int n, SimpleNode* table) {
    TraceFrame frame(29861, "srfit3AlcSimpleNode");
    if (n <= 0) return 0;
    table->count = n;
    table->flags.assign(n + 1, 0);
    table->pnts.assign(3 * static_cast<size_t>(n + 1), 0.0);
    return 0;
}

int srfit3AlcSimpleCurve(int n, SimpleCurve* table) {
    TraceFrame frame(29861, "srfit3AlcSimpleCurve");
    if (n <= 0) return 0;
    table->count = n;
    table->flags.assign(n + 1, 0);
    table->curves.assign(n + 1, Bcv{});
    return 0;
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
