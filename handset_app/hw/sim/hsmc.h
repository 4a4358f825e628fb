// The SIM card protocol process HSMC (process 7, task 6): powers and resets
// the card, reads and checks its answer to reset, negotiates the rate with
// a PPS exchange, carries T=0 commands, stops the card clock when the card
// is idle and answers its client SAP with the TDA messages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/hw/sim/hsmc_codec.h"
#include "handset_app/rtk/rtk.h"

// ---- Message layouts ----------------------------------------------------------

// TDA_RESET_CARD_REQ: the class byte (bits 0-1: 2 asks for 1.8 V).
struct HsmcResetReq {
  RtkMessage header;
  uint8_t card_class;
};
// TDA_RESET_CARD_CNF: 1 for 3.0 V, 2 for 1.8 V; the ATR's count and bytes.
struct HsmcResetCnf {
  RtkMessage header;
  uint8_t supply;
  uint8_t atr_count;
  uint8_t atr[kHsmcAtrMax];
};
static_assert(offsetof(HsmcResetCnf, atr) == 10);
static_assert(sizeof(HsmcResetCnf) == 44);
constexpr uint16_t kHsmcResetCnfSize = sizeof(HsmcResetCnf);
// TDA_REQ_DATA_FROM_CARD_REQ and TDA_SEND_DATA_TO_CARD_REQ: the APDU
// header, then P3 data bytes for a send.
struct HsmcCommandReq {
  RtkMessage header;
  uint8_t apdu[5];  // CLA, INS, P1, P2, P3
  uint8_t data[255];
};
constexpr size_t kHsmcCommandHeaderSize = sizeof(RtkMessage) + 5;
// TDA_ANSWER_FROM_CARD_CNF: `count` bytes, the response data and SW1 SW2.
struct HsmcAnswerCnf {
  RtkMessage header;
  uint16_t count;
  uint8_t bytes[256 + 2];
};
// TDA_ERROR_IND.
struct HsmcErrorInd {
  RtkMessage header;
  uint8_t code;
};
// TDA_SET_CARD_CLOCK_REQ and TDA_SET_CARD_POWER_DOWN_REQ: one byte.
struct HsmcByteReq {
  RtkMessage header;
  uint8_t value;
};

// ---- Process ------------------------------------------------------------------

extern const RtkTransition s_hsmc_IdleState[];

extern "C" {
// Sends TDA_INIT_REQ from SAP to HSMC.
void hsmc_SendInitReq(void);
}

// Phase of the exchange: 0 idle, 1 answer to reset, 2 PPS, 3 T=0 commands.
int hsmc_Phase();
// Ends the receive thread and clears the exchange (end of program, tests).
void hsmc_Stop();
