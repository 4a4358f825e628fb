#include "handset_app/hw/shared_bytes.h"

std::atomic<uint8_t> gv_hen_BacklightLock{0};
std::atomic<uint8_t> gv_hen_Charging{0};
std::atomic<uint8_t> gv_hen_KeypadLock{0};
std::atomic<uint8_t> gv_hen_LineTestFlag{0};
std::atomic<uint8_t> gv_hen_PowerKeyHoldFlag{0};
std::atomic<uint8_t> gv_hen_StatisticsInterval{15};
