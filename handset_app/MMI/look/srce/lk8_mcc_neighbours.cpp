// Least forms of the module and neighbour services the opcodes use.
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

uint8_t gv_Amr_Play_Volume = 0;
uint8_t set_MelodyOption163 = 0;
uint8_t set_MelodyOption166 = 0;
uint8_t cal_VibrationMode = 0;
uint8_t mmi_call_vib_counter = 0;
uint8_t mms_AlertSetting = 0;
uint8_t cal_IrmcState = 0;
uint8_t aoc_IrmcState = 0;
uint8_t gv_MmsVoiceState = 0;
uint32_t v_srg_size = 0;
uint8_t mel_vol = 0;

namespace {

void SendEmpty(uint8_t receiver, uint16_t id) {
  void* block = RtkGetMemory(sizeof(RtkMessage));
  if (block == nullptr) return;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, receiver), id, block);
}

}  // namespace

void srg_SendStopRecordReq() { SendEmpty(PID_SR, MOBI_AMR_RAM_STOP_RECORD_REQ); }
void srg_SendStopPlaybackReq() { SendEmpty(PID_SR, MOBI_AMR_RAM_STOP_PLAYBACK_REQ); }

uint8_t cal_IsAnyCallActive(uint8_t) { return 0; }
void mms3_104CallMmsctrDalPostMsg(uint8_t) {}

uint8_t gv_GameRunning = 0;
uint8_t gv_CurrentGame = 0;
void game_task(uint8_t game) {
  gv_CurrentGame = game;
  gv_GameRunning = 1;
}
void Game_6Timer(uint8_t) {}
void Game_8End() { gv_GameRunning = 0; }
void GameKeyEvent(uint8_t, uint8_t, uint8_t) {}
void GameResume(void*) {}

uint8_t lk_BatteryStatusByte() { return 0; }
uint8_t lk_ClockEventFlag() { return 0; }
