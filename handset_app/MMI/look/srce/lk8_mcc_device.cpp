// The device and service opcodes: melodies at the user's volumes, the
// melody stop, the microphone mute, the LED no-op, the browser's wait and
// the IrDA opcodes that do nothing.
#include <algorithm>
#include <cstdint>

#include "handset_app/MMI/look/srce/lk0tab.h"
#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_common.h"
#include "handset_app/MMI/look/srce/lk_look.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kTraceId = 27;
constexpr uint16_t kMelodyVolumeBlock = 0x0F01;
constexpr uint16_t kRingVolumeBlock = 0x0F07;
constexpr uint8_t kHighestVolume = 5;  // the last entry of the six-entry level tables
constexpr uint8_t kUserVolumeMode = 2;
constexpr uint8_t kAlertFirst = 94, kAlertLast = 126;
constexpr uint16_t kWapEventMask = 0x3F;

// The second and third bytes of a settings block; 0 when it cannot be read.
uint8_t BlockByte(uint16_t block, int n) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  return b != nullptr ? b[n] : 0;
}

// The melody volume (bits 1 to 3 of 0x0F01's second byte) and the ring
// volume (bits 0 to 2 of 0x0F07's second byte, bit 7 of its third above
// them) plus one, each kept within the level tables.
uint8_t MelodyVolume() { return std::min<uint8_t>((BlockByte(kMelodyVolumeBlock, 1) >> 1) & 7, kHighestVolume); }
uint8_t RingVolume() {
  const uint8_t value =
      static_cast<uint8_t>((BlockByte(kRingVolumeBlock, 1) & 7) | ((BlockByte(kRingVolumeBlock, 2) >> 7) << 3));
  return static_cast<uint8_t>(std::min<int>(value + 1, kHighestVolume));
}

uint8_t McMelody(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  const uint8_t id = r->v_attrib1;
  switch (r->v_attrib2) {
    case 0: {
      const uint8_t volume = id >= kAlertFirst && id <= kAlertLast ? RingVolume() : MelodyVolume();
      hmel1_20SendStartMessage_chk(id, volume, kUserVolumeMode);
      break;
    }
    case 3:
      hmel1_21SendStopMessage(0, 3);
      break;
    default:
      hmel1_21SendStopMessage(0, 1);
      break;
  }
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

uint8_t McStopMelody(LkMeState* me) {
  hmel1_21SendStopMessage(static_cast<uint8_t>(me->p_mcc->v_attrib2), static_cast<uint8_t>(me->p_mcc->v_attrib3));
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

uint8_t McMute(LkMeState* me) {
  lk4_4Mute(me->p_mcc->v_attrib1);
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

uint8_t McNothing(LkMeState* me) {
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

uint8_t McWapStart(LkMeState* me) {
  tra1_3trace(kTraceId, "WAP MCC_WAP_START");
  me->state = MCC_WAP_S;
  me->event_mask = kWapEventMask;
  return MCC_TAKEN;
}

uint8_t McWapEnd(LkMeState* me) {
  tra1_3trace(kTraceId, "WAP ENDED");
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

uint8_t McWapS(LkMeState*) {
  tra1_3trace(kTraceId, "WAP MCC_WAP_S");
  return MCC_TO_ROOT;
}

const LkMccRegistration kDeviceOpcodes{
    {MCC_MELODY, McMelody},
    {MCC_STOPMELODY, McStopMelody},
    {MCC_MUTE, McMute},
    {MCC_LED, McNothing},
    {MCC_WAP_START, McWapStart},
    {MCC_WAP_END, McWapEnd},
    {MCC_WAP_S, McWapS},
    {MCC_DISP_IRDA_SERVER, McNothing},
    {MCC_DISP_IRDA_SERVER_S, McNothing},
    {MCC_DISP_IRDA_CLIENT, McNothing},
    {MCC_DISP_IRDA_CLIENT_S, McNothing},
};

}  // namespace
