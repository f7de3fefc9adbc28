/*
 * Both calls reset a Genprm to empty strings within a TraceFrame and return 0.
 */
#include "runtime/genprm.h"

#include "runtime/trace.h"

int srfit3AlcGenprm(Genprm* prm) {
    TraceFrame frame(29911, "srfit3AlcGenprm");
    *prm = Genprm{};
    return 0;
}

int srfit2FreGenprm(Genprm* prm) {
    TraceFrame frame(29912, "srfit2FreGenprm");
    *prm = Genprm{};
    return 0;
}
