// The least form of the MMI sound recorder module, which the program does
// not hold: what the look engine and the start read and call of it. The
// bytes start at 0 and the stop requests are sent as empty messages.
#pragma once

#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"

// The AMR playback volume 0 to 4 (one byte).
extern uint8_t gv_Amr_Play_Volume;
constexpr uint8_t kAmrPlayVolumeMax = 4;
constexpr uint16_t kAmrPlayVolumeBlock = eep::block::HEE_AMR_PLAY_VOLUME;
// The stop requests to the sound recorder process SR.
void srg_SendStopRecordReq();
void srg_SendStopPlaybackReq();
// The size of the last recording.
extern uint32_t v_srg_size;
