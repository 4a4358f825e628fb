#include <cstring>

#include "kvd/framework/sigutil/sigutil.h"

namespace {
constexpr int32_t kFadeQ15 = 23198;  // -3 dB
}

void hsfInitConceal(HSF_CONCEAL* rec) { memset(rec, 0, sizeof *rec); }

void hsfCfgConceal(HSF_CONCEAL* rec, int16_t* buffer, uint16_t length) {
  rec->buf = buffer;
  rec->length = length;
  rec->lost = 0;
  if (buffer != nullptr) memset(buffer, 0, length * sizeof *buffer);
}

void hsfConceal(HSF_CONCEAL* rec, int16_t* frame, int lost) {
  if (rec->buf == nullptr) {
    if (lost != 0) memset(frame, 0, rec->length * sizeof *frame);
    return;
  }
  if (lost == 0) {
    rec->lost = 0;
    memcpy(rec->buf, frame, rec->length * sizeof *frame);
    return;
  }
  if (rec->lost < 0xFFFF) ++rec->lost;
  if (rec->lost > CONCEAL_MAX_LOST) {
    memset(frame, 0, rec->length * sizeof *frame);
    return;
  }
  for (uint16_t i = 0; i < rec->length; ++i) {
    rec->buf[i] = static_cast<int16_t>((rec->buf[i] * kFadeQ15 + 0x4000) >> 15);
  }
  memcpy(frame, rec->buf, rec->length * sizeof *frame);
}
