/*
 * Supplies the play volume, the recording size and the two stop requests without any recording
 * code; a stop is a bare header sent from MMI to SR, dropped when memory runs out.
 */
#include "handset_app/MMI/srg/srg_defaults.h"

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

uint8_t gv_Amr_Play_Volume = 0;
uint32_t v_srg_size = 0;

namespace {

void SendEmpty(uint16_t id) {
  void* block = RtkGetMemory(sizeof(RtkMessage));
  if (block == nullptr) return;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SR), id, block);
}

}  // namespace

void srg_SendStopRecordReq() { SendEmpty(MOBI_AMR_RAM_STOP_RECORD_REQ); }
void srg_SendStopPlaybackReq() { SendEmpty(MOBI_AMR_RAM_STOP_PLAYBACK_REQ); }
