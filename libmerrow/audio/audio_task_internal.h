// What the audio task's files share: the task's records, the key tone's
// record and the handlers of its messages.
#pragma once

#include <atomic>
#include <cstdint>

#include "libmerrow/audio/audio_manager.h"
#include "libmerrow/audio/audio_stream.h"
#include "libmerrow/audio/audio_task.h"
#include "libmerrow/kvdclient/kvd_client.h"

namespace audio_task_detail {

// The key tone's record, kept between messages: a start and its stop name
// the same slot and direction (towards the local user).
inline constexpr int32_t kKeyToneSlot = 2;
inline constexpr int32_t kKeyToneLevel = -20;
inline constexpr kvd::KVD_SIG_REC kKeyToneStart{kvd::kSigOpStart, -1, kKeyToneLevel, kKeyToneLevel,
                                                kvd::kSigDirEgress, kKeyToneSlot, 0, {}};

extern AudioStatus g_as;
extern sAPISessionStats g_stats;
extern AudioPanel g_ap;
extern kvd::KVD_SIG_REC g_tone;
extern std::atomic<bool> g_switchHook;

// The hook state machine, the tones and the audio buttons.
void SubSwHook(uint32_t st);
void SubAudioTone(uint32_t st, const uint8_t* payload);
void SubAudBtn(uint32_t st);

// The H.245 media parameters and the media path they start and stop.
void SubH245(uint32_t st, const uint8_t* payload);
void SubAudioPathOn();
void SubAudioPathOff();

}  // namespace audio_task_detail
