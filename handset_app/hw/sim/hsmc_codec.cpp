/*
 * Holds the card protocol's byte rules as plain functions; the only state that lasts between calls
 * is the caller's HsmcAtrReader. hsmc_AtrNext plans the reception of the answer to reset piece by
 * piece, and hsmc_CheckAtr then walks the finished bytes again to judge them and extract the
 * parameters. The remaining functions judge a PPS reply, sort T=0 procedure bytes and bound the
 * wait on NULL bytes.
 */
#include "handset_app/hw/sim/hsmc_codec.h"

namespace {

// Counts the announced interface bytes in bits 4 to 7; 0x90 gives 2.
int Bits(uint8_t presence) {
  int n = 0;
  for (int b = 4; b < 8; ++b) n += (presence >> b) & 1;
  return n;
}

}  // namespace

// Bit i moves to 7 - i before the complement: raw 0x03 reverses to 0xC0 and becomes 0x3F.
uint8_t hsmc_Inverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | ((b >> i) & 1) << (7 - i));
  return static_cast<uint8_t>(~r);
}

// The stage names what the previous call asked for, so each call first interprets those bytes.
// With T0 = 0x95 the requests are 2 (TS, T0), 2 (TA1, TD1) and, if TD1 is 0x00, 5 historical
// bytes, then 0.
int hsmc_AtrNext(HsmcAtrReader* r, int got) {
  r->count += got;
  auto ask = [r](int n, int next_stage) {
    if (r->count + n > kHsmcAtrMax) {
      r->overflow = true;
      r->stage = 4;
      return 0;
    }
    r->stage = next_stage;
    return n;
  };
  switch (r->stage) {
    case 0:
      return ask(2, 1);
    case 1:
      r->presence = r->bytes[1];
      break;
    case 2:
      if (r->presence & 0x80) {
        // TD has the highest presence bit, so it is the last byte of its group.
        const uint8_t td = r->bytes[r->count - 1];
        r->protocol_sum += td & 0x0F;
        r->presence = td;
      } else {
        r->presence = 0;
      }
      break;
    case 3:
      r->stage = 4;
      return 0;
    default:
      return 0;
  }
  if (const int n = Bits(r->presence)) return ask(n, 2);
  // The low half of T0 counts the historical bytes; a check byte follows only if some TD named a
  // protocol other than 0.
  const int last = (r->bytes[1] & 0x0F) + (r->protocol_sum != 0 ? 1 : 0);
  if (last == 0) {
    r->stage = 4;
    return 0;
  }
  return ask(last, 3);
}

HsmcAtrVerdict hsmc_CheckAtr(const uint8_t* atr, int count, bool overflow, HsmcAtrParams* out) {
  HsmcAtrParams p;
  if (overflow || count < 2 || count > kHsmcAtrMax) return HsmcAtrVerdict::kReject;
  bool pps = false;
  int i = 2;
  uint8_t presence = atr[1];
  auto take = [&](uint8_t* b) {
    if (i >= count) return false;
    *b = atr[i++];
    return true;
  };
  // First group: TA1, TB1, TC1, TD1.
  uint8_t b = 0;
  if (presence & 0x10) {
    if (!take(&p.ta1)) return HsmcAtrVerdict::kReject;
    if (p.ta1 != 0x11 && p.ta1 != 0x01) pps = true;
  }
  if (presence & 0x20) {
    if (!take(&b)) return HsmcAtrVerdict::kReject;
    if (b != 0) return HsmcAtrVerdict::kReject;
  }
  if (presence & 0x40) {
    if (!take(&p.tc1)) return HsmcAtrVerdict::kReject;
    if (p.tc1 != 0 && p.tc1 != 255) return HsmcAtrVerdict::kReject;
  }
  bool other_protocol = false;
  int group = 1;
  // Each pass consumes a TD, so the byte count bounds the loop.
  while (presence & 0x80) {
    uint8_t td;
    if (!take(&td)) return HsmcAtrVerdict::kReject;
    const int t = td & 0x0F;
    p.protocols = static_cast<uint16_t>(p.protocols | 1u << t);
    if (t != 0) other_protocol = true;
    ++group;
    presence = td;
    for (int bit = 4; bit < 7; ++bit) {
      if (!(presence & (1 << bit))) continue;
      if (!take(&b)) return HsmcAtrVerdict::kReject;
      // This is TC2: a value of 10 stores 0x1000 + 10, which hsmc_MaxNulls takes apart again.
      if (group == 2 && bit == 6) p.waiting_time = kHsmcDefaultWaitingTime + b;
    }
  }
  if (other_protocol && count > 1) {
    uint8_t x = 0;
    // The check byte makes the XOR from T0 to the end zero; TS is left out.
    for (int k = 1; k < count; ++k) x ^= atr[k];
    if (x != 0) return HsmcAtrVerdict::kReject;
  }
  // Written only on acceptance, so a rejected answer leaves the caller's parameters alone.
  if (out) *out = p;
  return pps ? HsmcAtrVerdict::kGoodWithPps : HsmcAtrVerdict::kGood;
}

int hsmc_PpsRest(uint8_t pps0) { return Bits(static_cast<uint8_t>(pps0 & 0x70)) + 1; }

bool hsmc_CheckPpsReply(const uint8_t* reply, int count, uint8_t* fidi) {
  if (count < 3 || reply[0] != 0xFF) return false;
  const uint8_t pps0 = reply[1];
  if ((pps0 & 0x0F) != 0 || (pps0 & 0x60) != 0) return false;
  // PPS0 0x00 needs 3 bytes in all, 0x10 needs 4.
  if (count != 2 + hsmc_PpsRest(pps0)) return false;
  uint8_t negotiated = kHsmcDefaultFiDi;
  if (pps0 & 0x10) negotiated = reply[2];
  if (negotiated != kHsmcDefaultFiDi) return false;
  if (fidi) *fidi = negotiated;
  return true;
}

// NULL is tested first because 0x60 would also pass as an SW1. For a send with INS 0xD6, 0xD6 and
// 0xD7 ask for all the data, 0x29 and 0x28 for one byte.
HsmcProcedure hsmc_Procedure(uint8_t byte, uint8_t ins, bool send_to_card) {
  if (byte == kHsmcNull) return HsmcProcedure::kNull;
  if (!send_to_card) {
    if (byte == ins) return HsmcProcedure::kAckAll;
  } else {
    if (byte == ins || byte == static_cast<uint8_t>(ins + 1)) return HsmcProcedure::kAckAll;
    // The casts matter: ~ yields a negative int that would never equal a byte.
    if (byte == static_cast<uint8_t>(~ins) || byte == static_cast<uint8_t>(~(ins + 1))) {
      return HsmcProcedure::kAckOne;
    }
  }
  if ((byte & 0xF0) == 0x60 || (byte & 0xF0) == 0x90) return HsmcProcedure::kSw1;
  return HsmcProcedure::kInvalid;
}

// No TC2 and a TC2 of 0 both count as WI 10, which allows 960 x 10 / 12 = 800 NULL bytes.
int hsmc_MaxNulls(uint32_t waiting_time) {
  uint32_t wi = waiting_time > kHsmcDefaultWaitingTime ? waiting_time - kHsmcDefaultWaitingTime : 10;
  if (wi == 0) wi = 10;
  return static_cast<int>(960 * wi / 12);
}
