// The messaging engine's per-keystroke size check: an estimate-mode pack
// of a four-segment message (200 characters in three formatting
// runs) with three pictures (16×16 and 32×16 black-and-white, 16×16
// greyscale) and an iMelody, with the segments it counts. Beside it, the
// anchor: produce mode on the same message, which also fills the
// compressed object block.
#include <benchmark/benchmark.h>

#include <cstring>

#include "libtessan/Sms/tsnsmslib/ems/ems_packer.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

namespace {

alignas(8) uint8_t gArea[kMemMgrMaxArea];

TInfo* Run(const char* text, uint16_t count, uint8_t format) {
  uint16_t chars[200];
  for (uint16_t i = 0; i < count; ++i) chars[i] = uint8_t(text[i % std::strlen(text)]);
  return TagManager_NewTextRun(format, chars, count);
}

TInfo* Picture(uint8_t width, uint8_t height, uint8_t bpp, uint8_t seed) {
  TInfo* t = TInfo_Create();
  t->baseType = kEmsBasePicture;
  t->media.frames = 1;
  t->media.width = width;
  t->media.height = height;
  t->media.bitsPerPixel = bpp;
  t->media.loopCount = 1;
  uint32_t n = EmsBitmapSize(&t->media);
  t->media.data = static_cast<uint8_t*>(MemMgr_Allocate(n));
  for (uint32_t i = 0; i < n; ++i) t->media.data[i] = uint8_t((i * 37 + seed) ^ (i >> 3));
  return t;
}

TInfo* Melody() {
  static const char kMelody[] =
      "BEGIN:IMELODY\r\nVERSION:1.2\r\nMELODY:*4c2d2e2f2g2*5c1\r\n"
      "END:IMELODY\r\n";
  TInfo* t = TInfo_Create();
  t->baseType = kEmsBaseUserSound;
  t->media.number = 255;
  t->media.dataLength = sizeof kMelody - 1;
  t->media.data = static_cast<uint8_t*>(MemMgr_Allocate(t->media.dataLength));
  std::memcpy(t->media.data, kMelody, t->media.dataLength);
  return t;
}

void Append(TagQueue* q, TInfo* t) {
  TInfo* last = q->first;
  while (last && last->next) last = last->next;
  TagManager_InsertTagIntoList(q, last, t);
}

void Build(TagQueue* q) {
  MemMgr_Initialise(gArea, sizeof gArea);
  ResetEMSTagOps(q);
  q->runForm = 1;
  Append(q, Run("The quick brown fox jumps over the lazy dog. ", 90, kEmsFormatDefault));
  Append(q, Picture(16, 16, 1, 1));
  Append(q, Run("Bold words follow here ", 60, 0x13));
  Append(q, Picture(32, 16, 1, 2));
  Append(q, Melody());
  Append(q, Run("and the rest of the message is plain again. ", 50, kEmsFormatDefault));
  Append(q, Picture(16, 16, 2, 3));
}

void Pack(benchmark::State& state, uint8_t produce) {
  TagQueue q;
  Build(&q);
  uint32_t segments = 0;
  for (auto _ : state) {
    SMS_PACKET* packets = nullptr;
    if (EMS_Packer(&q, &packets, produce) != 0) state.SkipWithError("pack failed");
    segments = 0;
    for (SMS_PACKET* p = packets; p; p = p->next) ++segments;
    FreeSMS_PACKET_LIST(packets);
    benchmark::DoNotOptimize(segments);
  }
  state.counters["segments"] = segments;
  state.counters["heap_high_water"] = MemMgr_HighWater();
}

void BM_EstimatePackFourSegments(benchmark::State& state) { Pack(state, 0); }
void BM_ProducePackFourSegments(benchmark::State& state) { Pack(state, 1); }

}  // namespace

BENCHMARK(BM_EstimatePackFourSegments);
BENCHMARK(BM_ProducePackFourSegments);
BENCHMARK_MAIN();
