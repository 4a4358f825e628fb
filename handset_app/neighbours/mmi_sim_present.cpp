// The MMI's SIM-present flag: 0 until a card is known.
#include "handset_app/neighbours/mmi_sim_present.h"

std::atomic<uint8_t> MmiSimPresentFlag{0};
