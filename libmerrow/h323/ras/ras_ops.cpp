/*
 * Holds the installed operations pointer, which must be set before mHAL_ras_Ops dereferences it.
 */
#include "libmerrow/h323/ras/ras_ops.h"

namespace {
const RasOps* g_ops = nullptr;
}  // namespace

void mHAL_ras_SetOps(const RasOps* ops) { g_ops = ops; }

const RasOps& mHAL_ras_Ops() { return *g_ops; }
