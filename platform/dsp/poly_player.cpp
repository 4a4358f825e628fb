#include "platform/dsp/poly_player.h"

#include "platform/dsp/poly_ring.h"
#include "platform/dsp/sim_dsp.h"

namespace plat::dsp {

namespace {
char* Area(void* block) { return static_cast<char*>(block) + kPolyArea * kAreaSize; }
}  // namespace

void PolyPlayer::Reset() { *this = PolyPlayer{}; }

uint16_t PolyPlayer::Command(void* block, uint16_t code, uint16_t op1, uint16_t op2) {
  (void)op2;
  if (code == kCmdPolyStart) {
    running_ = true;
    emptyReported_ = false;
    blockSamples_ = op1 == 0 ? 1 : op1;
    owed_ = 0;
    return 0;
  }
  if (code == kCmdPolyCancel) {
    running_ = false;
    (void)block;
    return kStatusPolyCancelled;
  }
  return 0;
}

void PolyPlayer::Frame(void* block, std::vector<uint16_t>& events) {
  if (!running_ || block == nullptr) return;
  char* area = Area(block);
  owed_ += kPolySynthRate;
  const uint32_t perBlock = blockSamples_ * 100U;
  bool took = false;
  while (owed_ >= perBlock) {
    unsigned r = ShmGet16(area, kPolyReadIndex) % kPolyRingWords;
    const unsigned w = ShmGet16(area, kPolyWriteIndex) % kPolyRingWords;
    if (r == w) {
      if (!emptyReported_) events.push_back(kStatusPolyEmpty);
      emptyReported_ = true;
      owed_ %= perBlock;
      break;
    }
    owed_ -= perBlock;
    emptyReported_ = false;
    const unsigned used = (w + kPolyRingWords - r) % kPolyRingWords;
    const unsigned n = ShmGet16(area, PolyRingOffset(r));
    if (n == 0 || n >= used) {
      ShmPut16(area, kPolyReadIndex, static_cast<uint16_t>(w));
      running_ = false;
      if (took) events.push_back(kStatusPolyConsumed);
      events.push_back(kStatusPolyDone);
      return;
    }
    r = (r + 1 + n) % kPolyRingWords;
    ShmPut16(area, kPolyReadIndex, static_cast<uint16_t>(r));
    ++records_;
    took = true;
  }
  if (took) events.push_back(kStatusPolyConsumed);
}

}  // namespace plat::dsp
