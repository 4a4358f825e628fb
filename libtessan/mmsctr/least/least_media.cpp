/*
 * Turns the engine's melody calls into messages to the media process and numbers each play. One
 * flag records that a play request went out; the first cancel clears it, so a further cancel sends
 * nothing until the next play.
 */
#include "libtessan/mmsctr/least/least_media.h"

#include <atomic>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"

namespace {

std::atomic<uint8_t> g_handle{0};
std::atomic<bool> g_playing{false};

}  // namespace

bool mmsctr_LeastIsMelodyType(int t) { return t == 6 || t == 7 || t == 10 || t == 11 || t == 12 || t == 21 || t == 33; }

uint8_t mmsctr_LeastPlayMelody(int objectType, const uint8_t* data, uint32_t length, EngineRequest* done) {
  if (!mmsctr_LeastIsMelodyType(objectType)) return g_handle.load();
  // The handle wraps in 8 bits: after 255 the sum is 0, which is turned into 1.
  uint8_t h = static_cast<uint8_t>(g_handle.load() + 1);
  if (h == 0) h = 1;
  // The handle is used up even when the request below cannot be sent.
  g_handle = h;
  auto* m = static_cast<MmsMediaPlayMelodyReq*>(RtkGetMemory(sizeof(MmsMediaPlayMelodyReq)));
  if (m == nullptr) return h;
  m->length = length;
  m->data = data;
  m->format = static_cast<uint8_t>(objectType);
  m->evtHandle = done;
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMSMEDIA), MMSMEDIA_PLAY_MELODY_REQ, m) !=
      RtkOk) {
    RtkReleaseMemory(m);
    return h;
  }
  g_playing = true;
  return h;
}

void mmsctr_LeastCancelMelody(uint8_t handle) {
  // Test and clear are one step, so two cancels at the same moment send a single stop.
  if (!g_playing.exchange(false)) return;
  auto* m = static_cast<MmsMediaStopMelodyReq*>(RtkGetMemory(sizeof(MmsMediaStopMelodyReq)));
  if (m == nullptr) return;
  m->handle = handle;
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMSMEDIA), MMSMEDIA_STOP_MELODY_REQ, m) !=
      RtkOk) {
    RtkReleaseMemory(m);
  }
}

bool mmsctr_LeastMelodyPlaying() { return g_playing.load(); }
