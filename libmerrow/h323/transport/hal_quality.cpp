/*
 * Holds the latest call-quality figures in independent atomics, so a reader may see one figure
 * updated before another. Loss and network delay are converted when stored, and getters return the
 * converted value.
 */
#include "libmerrow/h323/transport/hal_quality.h"

#include "libmerrow/foundation/program_services.h"

std::atomic<int> gWMMMode{0};

namespace {

std::atomic<int> gReceivedCoding{0};
std::atomic<int> gPacketLoss{0};
std::atomic<int> gPacketizationDelay{0};
std::atomic<int> gNetworkDelay{0};
std::atomic<int> gJitterDelay{0};

// Access category of DSCP bits 3 to 5.
constexpr int kAccessCategory[8] = {0, 1, 1, 0, 3, 3, 2, 2};

}  // namespace

extern "C" {

int mHAL_api_getWMMConversion(int dscp) {
  if (get_wmm_state() != 1 && gWMMMode.load() != 1) return dscp;
  // With conversion active, 34 (100010 in binary) has bits value 4, category 3, and becomes 32 | 6
  // = 38.
  const int bits = (dscp >> 3) & 7;
  return (dscp & 0x38) | (kAccessCategory[bits] << 1);
}

void mHAL_api_setReceivedCoding(int codec) { gReceivedCoding.store(codec); }
int mHAL_api_getReceivedCoding(void) { return gReceivedCoding.load(); }

// Integer division truncates: 64 gives 25 percent, while 1 or 2 gives 0.
void mHAL_api_setPacketLoss(int fraction) { gPacketLoss.store(fraction * 100 / 256); }
int mHAL_api_getPacketLoss(void) { return gPacketLoss.load(); }

void mHAL_api_setPacketizationDelay(int ms) { gPacketizationDelay.store(ms); }
int mHAL_api_getPacketizationDelay(void) { return gPacketizationDelay.load(); }

// Halving drops the odd millisecond: 45 is kept as 22.
void mHAL_api_setNetworkDelay(int round_trip_ms) { gNetworkDelay.store(round_trip_ms / 2); }
int mHAL_api_getNetworkDelay(void) { return gNetworkDelay.load(); }

void mHAL_api_setJitterDelay(int ms) { gJitterDelay.store(ms); }
int mHAL_api_getJitterDelay(void) { return gJitterDelay.load(); }

}  // extern "C"
