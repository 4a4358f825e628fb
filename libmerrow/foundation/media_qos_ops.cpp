/*
 * Routes three QoS calls through replaceable function pointers. Each pointer starts at a default
 * and an empty table entry falls back to it, so the pointers are never null and the callers need
 * no check.
 */
#include "libmerrow/foundation/media_qos_ops.h"

#include <atomic>

namespace {

int NoDscp(void) { return 0; }

int Unconverted(int dscp) { return dscp; }

int NoFilter(int, int, uint32_t, const unsigned char*, int) { return 0; }

// Each entry on its own: the media receive thread reads the filter while
// the start installs the table.
std::atomic<int (*)(void)> g_getDSCPaudio{NoDscp};
std::atomic<int (*)(int)> g_getWMMConversion{Unconverted};
std::atomic<int (*)(int, int, uint32_t, const unsigned char*, int)> g_filterHook{NoFilter};

}  // namespace

const mAAL_QosOps kAAL_DefaultQosOps = {NoDscp, Unconverted, NoFilter};

int mAAL_SetQosOps(const mAAL_QosOps* ops) {
  if (ops == nullptr) return -1;
  // Three separate stores: a concurrent reader may briefly see a new entry beside an old one, but
  // each call still reaches a complete function.
  g_getDSCPaudio.store(ops->getDSCPaudio ? ops->getDSCPaudio : NoDscp);
  g_getWMMConversion.store(ops->getWMMConversion ? ops->getWMMConversion : Unconverted);
  g_filterHook.store(ops->filterHook ? ops->filterHook : NoFilter);
  return 0;
}

int mAAL_QosGetDSCPaudio(void) { return g_getDSCPaudio.load()(); }

int mAAL_QosGetWMMConversion(int dscp) { return g_getWMMConversion.load()(dscp); }

int mAAL_QosFilter(int tos, int ttl, uint32_t timestamp, const unsigned char* data, int length) {
  return g_filterHook.load()(tos, ttl, timestamp, data, length);
}
