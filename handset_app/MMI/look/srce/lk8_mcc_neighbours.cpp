// Least forms of the module and neighbour services the opcodes use.
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"

uint8_t set_MelodyOption163 = 0;
uint8_t set_MelodyOption166 = 0;
uint8_t cal_VibrationMode = 0;
uint8_t mmi_call_vib_counter = 0;
uint8_t cal_IrmcState = 0;
uint8_t aoc_IrmcState = 0;
uint8_t mel_vol = 0;

uint8_t cal_IsAnyCallActive(uint8_t) { return 0; }

uint8_t lk_BatteryStatusByte() { return 0; }
uint8_t lk_ClockEventFlag() { return 0; }
