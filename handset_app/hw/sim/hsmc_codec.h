// The byte rules of the SIM card protocol: the inverse convention, the
// reception plan and the check of the answer to reset (ISO/IEC 7816-3),
// the PPS exchange and the T=0 procedure bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest answer to reset, TS included.
constexpr int kHsmcAtrMax = 33;
constexpr uint8_t kHsmcTsDirect = 0x3B;
constexpr uint8_t kHsmcTsInverseRaw = 0x03;
constexpr uint8_t kHsmcNull = 0x60;
constexpr uint32_t kHsmcDefaultWaitingTime = 0x1000;
constexpr uint8_t kHsmcDefaultFiDi = 0x11;

// The bit-reversed complement of a byte (inverse convention).
uint8_t hsmc_Inverse(uint8_t b);

// Where the reception of an answer to reset stands: the bytes so far (TS
// first) and what comes next.
struct HsmcAtrReader {
  uint8_t bytes[kHsmcAtrMax] = {};
  int count = 0;
  int stage = 0;  // what was asked for: 1 TS and T0, 2 a group, 3 the last block; 4 done
  uint8_t presence = 0;  // bits 4..7 of T0 or of the last TD
  int protocol_sum = 0;
  bool overflow = false;  // the card announced more than kHsmcAtrMax bytes
};
// The number of bytes to receive next, after `got` bytes were appended to
// bytes[]; 0 when the answer is complete (or would overflow, which ends
// it with `overflow` set). Call first with got = 0.
int hsmc_AtrNext(HsmcAtrReader* r, int got);

enum class HsmcAtrVerdict { kGood, kGoodWithPps, kReject };
struct HsmcAtrParams {
  uint8_t ta1 = kHsmcDefaultFiDi;
  uint8_t tc1 = 0;
  uint16_t protocols = 1;  // bit T for protocol T
  uint32_t waiting_time = kHsmcDefaultWaitingTime;
};
// Checks a complete answer (bytes[0] is TS, every byte in logical form).
HsmcAtrVerdict hsmc_CheckAtr(const uint8_t* atr, int count, bool overflow, HsmcAtrParams* out);

// The PPS request: PPSS 0xFF, PPS0 0x00, PCK 0xFF.
constexpr uint8_t kHsmcPpsRequest[3] = {0xFF, 0x00, 0xFF};
// The bytes of a PPS reply after PPSS and PPS0 (optional PPS1..3, PCK).
int hsmc_PpsRest(uint8_t pps0);
// True when the reply (PPSS, PPS0, ..., PCK) is accepted; *fidi takes the
// negotiated Fi/Di.
bool hsmc_CheckPpsReply(const uint8_t* reply, int count, uint8_t* fidi);

enum class HsmcProcedure { kNull, kAckAll, kAckOne, kSw1, kInvalid };
HsmcProcedure hsmc_Procedure(uint8_t byte, uint8_t ins, bool send_to_card);

// The most NULL bytes a command waits through: each takes at least 12
// elementary times of the work waiting time (960 x WI of them, WI from
// TC2, 10 without).
int hsmc_MaxNulls(uint32_t waiting_time);
