#include <cstring>
#include <mutex>

#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/sms/tsn/tsn_imelody.h"
#include "handset_app/MMI/sms/tsn/tsn_trace.h"
#include "handset_app/settings/set1eep.h"

namespace {

constexpr uint8_t kMelodyLevelSetting = 0;
constexpr uint8_t kPlayKind = 2;

// One play at a time: the parse, the tones and the list are static.
std::mutex g_play_mu;
ImyTone g_tones[kImyMaxTones];
uint32_t g_played[kImyMaxTones + 1];

}  // namespace

const uint32_t* imy_PlayedList() { return gMelEmsPlayedList.load(); }

void imy_Play(const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> play(g_play_mu);
  const uint8_t level = set1_0read_eeprom(kMelodyLevelSetting)[0];
  const uint16_t beat = imy_Parse(data, size);
  std::memset(g_tones, 0, sizeof g_tones);
  const size_t n = imy_NotesToTones(gImyMelody.notes, gImyMelody.count, beat, g_tones, kImyMaxTones);
  {
    std::lock_guard<std::mutex> lk(mel_EmsListLock());
    imy_PackTones(g_tones, n, g_played);
    gMelEmsPlayedList.store(g_played);
  }
  hmel1_20SendStartMessage_chk(kImyMelody, level, kPlayKind);
}

void imy_PlayEmsMelody(const uint8_t* data, uint16_t size, uint8_t format) {
  if (format != kImyTextFormat) return;
  TSN_TRACE("PlayEmsMelody");
  TSN_TRACE("Size = %d", size);
  imy_Play(data, size);
}
