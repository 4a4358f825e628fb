/*
 * Builds three static capability tables from one pattern, five codecs times a run of packet sizes,
 * and hands out the one the multi-frame setting selects. Setting 1 gives five sizes per codec (6
 * down to 2 frames), setting 2 gives six (6 down to 1) and other values give two (3 and 2). The
 * tables are filled once, at the first call of initG726AudioCapability or iptTxCap.
 */
#include "libmerrow/h323/config/audio_caps.h"

#include <mutex>

#include "libmerrow/h323/config/hal_config.h"

namespace {

uint32_t g_g726Arcs[] = {0, 0, 7, 726, 1, 0};

constexpr int kTable0 = 10;
constexpr int kTable1 = 25;
constexpr int kTable2 = 30;
constexpr int kFrameRecords = 6;

EmAudioCapability g_table0[kTable0];
EmAudioCapability g_table1[kTable1];
EmAudioCapability g_table2[kTable2];
EmGenericParameter g_frameSize[kFrameRecords];  // record N - 1: N frames
std::once_flag g_once;

EmAudioCapability Simple(uint16_t choice, uint16_t value) {
  EmAudioCapability c{};
  c.choice = choice;
  c.u.g711Ulaw64k = value;  // every simple choice holds one 16-bit value
  return c;
}

// The entry points into g_frameSize instead of holding the value, so `frames` must lie in 1..6 and
// the records must live as long as the tables.
EmAudioCapability Generic(int frames) {
  EmAudioCapability c{};
  c.choice = EmgenericAudioCapability_chosen;
  EmGenericCapability& g = c.u.genericAudioCapability;
  g.bit_mask = EmmaxBitRate_present | Emcollapsing_present;
  g.capabilityIdentifier.choice = EmCapabilityIdentifier_standard_chosen;
  g.capabilityIdentifier.u.standard = _g726OID;
  g.maxBitRate = kG726MaxBitRate;
  g.collapsing.count = 1;
  g.collapsing.value = &g_frameSize[frames - 1];
  return c;
}

// One table: per codec `count` entries from `largest` frames down.
void Fill(EmAudioCapability* t, int count, int largest) {
  // The five runs need 5 * count elements in `t`, and `largest` must be at least `count`.
  // Fill(g_table0, 2, 3) writes 30 and 20 for each G.711 law, then 3 and 2 for each G.729 kind.
  int i = 0;
  for (int f = largest; f > largest - count; --f) t[i++] = Simple(EmAudioCapability_g711Ulaw64k_chosen, static_cast<uint16_t>(f * 10));
  for (int f = largest; f > largest - count; --f) t[i++] = Simple(EmAudioCapability_g711Alaw64k_chosen, static_cast<uint16_t>(f * 10));
  for (int f = largest; f > largest - count; --f) t[i++] = Simple(EmAudioCapability_g729AnnexAwAnnexB_chosen, static_cast<uint16_t>(f));
  for (int f = largest; f > largest - count; --f) t[i++] = Simple(EmAudioCapability_g729AnnexA_chosen, static_cast<uint16_t>(f));
  for (int f = largest; f > largest - count; --f) t[i++] = Generic(f);
}

void Init() {
  for (int n = 1; n <= kFrameRecords; ++n) {
    EmGenericParameter& p = g_frameSize[n - 1];
    p = {};
    p.parameterIdentifier.choice = EmParameterIdentifier_standard_chosen;
    p.parameterIdentifier.u.standard = 1;
    p.parameterValue.choice = EmunsignedMin_chosen;
    // Three frames give 3 * 80 = 240 samples.
    p.parameterValue.u.unsignedMin = static_cast<uint16_t>(n * kG726SamplesPerFrame);
  }
  Fill(g_table0, 2, 3);
  Fill(g_table1, 5, 6);
  Fill(g_table2, 6, 6);
}

}  // namespace

const Em_ObjectID _g726OID = {6, g_g726Arcs};

void initG726AudioCapability() { std::call_once(g_once, Init); }

int iptTxCapTblSize() {
  // These cases must match those of iptTxCap, as the count is the length of the table returned
  // there.
  switch (mHAL_cfg_getMultiFrame()) {
    case 1:
      return kTable1;
    case 2:
      return kTable2;
    default:
      return kTable0;
  }
}

const EmAudioCapability* iptTxCap() {
  initG726AudioCapability();
  switch (mHAL_cfg_getMultiFrame()) {
    case 1:
      return g_table1;
    case 2:
      return g_table2;
    default:
      return g_table0;
  }
}
