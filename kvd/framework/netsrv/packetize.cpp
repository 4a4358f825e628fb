#include "kvd/framework/netsrv/packetize.h"

#include <algorithm>
#include <cstring>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

namespace {

constexpr int kMaxFrame = 160;
constexpr uint8_t kAmrBytes[8] = {13, 14, 16, 18, 20, 21, 27, 32};

bool G7231(int code) { return code == 9 || code == 10 || code == AJC_SID_G7231; }

void SendRecord(const PVE_PACKET* rec, SUPERPKT_CTL* ctl) {
  if (ctl->send != nullptr) ctl->send(ctl->ctx, rec, rec->length + PVE_PACKET_HDR_BYTES);
}

void Event(UNPACK_STATE* st, uint16_t evt, uint16_t op1, uint16_t op2) {
  if (st->event != nullptr) st->event(st->ctx, evt, op1, op2);
}

}  // namespace

void copySuperPayload(PVE_PACKET* a, const PVE_PACKET* rec) {
  const int room = PVE_MAX_PACKET_PAYLOAD - a->length;
  const int n = std::min<int>(rec->length, room);
  memcpy(a->payload + a->length, rec->payload, static_cast<size_t>(n));
  a->length = static_cast<uint16_t>(a->length + n);
}

void sendNetSuperPacket(PVE_PACKET* a, SUPERPKT_CTL* ctl) {
  // Sent with its length rounded up to even.
  PVE_PACKET copy;
  memcpy(&copy, a, PVE_PACKET_HDR_BYTES + a->length);
  if ((copy.length & 1) != 0) copy.payload[copy.length++] = 0;
  a->length = 0;
  SendRecord(&copy, ctl);
}

void encoder_packetize(PVE_PACKET* a, const PVE_PACKET* rec, SUPERPKT_CTL* ctl) {
  const int cls = JB_CLASS(rec->type), code = JB_CODE(rec->type);
  if (cls != JB_CLASS_CNG) XCHG_ASSERT(a);
  switch (cls) {
    case JB_CLASS_VOICE:
      if (ctl->packetNull == 0 && a->type != rec->type && !(ctl->join != 0 && G7231(JB_CODE(a->type)) && G7231(code))) {
        XCHG_ASSERT(0);
        sendNetSuperPacket(a, ctl);
        ctl->packetNull = 1;
      }
      if (ctl->packetNull != 0) {
        a->type = rec->type;
        a->length = 0;
        a->tsHi = rec->tsHi;
        a->tsLo = rec->tsLo;
        ctl->remaining = static_cast<int16_t>(ctl->packetTime);
        ctl->packetNull = 0;
      }
      copySuperPayload(a, rec);
      ctl->remaining = static_cast<int16_t>(ctl->remaining - ctl->frameTime);
      if (ctl->remaining <= 0) {
        sendNetSuperPacket(a, ctl);
        ctl->packetNull = 1;
      }
      return;
    case JB_CLASS_SID:
      if (ctl->packetNull != 0) {
        SendRecord(rec, ctl);
        return;
      }
      if (code >= AJC_SID_G729 && code <= AJC_SID_GSMAMR) {
        if (ctl->join != 0) {
          copySuperPayload(a, rec);
          sendNetSuperPacket(a, ctl);
          ctl->packetNull = 1;
          return;
        }
      } else {
        XCHG_ASSERT(ctl->packetNull);
      }
      sendNetSuperPacket(a, ctl);
      ctl->packetNull = 1;
      SendRecord(rec, ctl);
      return;
    case JB_CLASS_CNG:
      if (ctl->packetNull == 0) a->length = 0;
      ctl->packetNull = 1;
      SendRecord(rec, ctl);
      return;
    case JB_CLASS_CONTROL:
      XCHG_ASSERT(ctl->packetNull);
      return;
    default:
      SendRecord(rec, ctl);
  }
}

int decoder_unpacketize(const PVE_PACKET* rec, UNPACK_STATE* st, const uint16_t* frameSizes, ajc_obj* ajc) {
  const int cls = JB_CLASS(rec->type);
  int code = JB_CODE(rec->type);
  int size = 0, ftime = 0;
  if (code == AJC_SID_GENERIC) {
    size = std::min<int>(rec->length, kMaxFrame);
  } else if (code == AJC_SID_G729) {
    size = frameSizes[6];
    ftime = 80;
  } else if (code == AJC_SID_G7231) {
    size = frameSizes[10];
    ftime = 240;
  } else if (code < HAPI_PKT_VC_ALG_MAX) {
    size = frameSizes[code];
    ftime = hsgpvepackettime[code];
  }
  if (size == 0 || size > kMaxFrame) {
    if (code != st->lastReported) {
      Event(st, NET_UNPACK_ERR_EVT, 17, static_cast<uint16_t>(code));
      st->lastReported = static_cast<uint16_t>(code);
    }
    return 0;
  }
  const int total = std::min<int>(rec->length, PVE_MAX_PACKET_PAYLOAD);
  const uint32_t ts0 = static_cast<uint32_t>(rec->tsHi) << 16 | rec->tsLo;
  int at = 0, index = 0, kept = 0, timeSum = 0;
  while (at < total) {
    const int left = total - at;
    const uint8_t first = rec->payload[at];
    int fsize = size, fcode = code, fcls = cls, ft = ftime;
    bool error = false;
    if (code == 6) {
      if (left < size) {
        if (left == 2) {
          fsize = 2;
          fcls = JB_CLASS_SID;
          fcode = AJC_SID_G729;
        } else {
          error = true;
        }
      }
    } else if (code == AJC_SID_G729) {
      fsize = 2;
      error = total != 2;
    } else if (G7231(code) || code == 0x5B) {
      ft = 240;
      switch (first & 3) {
        case 0: fsize = 24; fcode = 10; fcls = JB_CLASS_VOICE; break;
        case 1: fsize = 20; fcode = 9; fcls = JB_CLASS_VOICE; break;
        case 2: fsize = 4; fcode = AJC_SID_G7231; fcls = JB_CLASS_SID; break;
        default: error = true;
      }
    } else if (code == AJC_SID_GSMAMR || (code >= 18 && code <= 25) || code == 0x5A) {
      ft = 160;
      const int mode = first >> 4;
      if (mode < 8) {
        fsize = kAmrBytes[mode];
        fcode = 18 + mode;
        fcls = JB_CLASS_VOICE;
      } else if (mode == 8) {
        fsize = 6;
        fcode = AJC_SID_GSMAMR;
        fcls = JB_CLASS_SID;
      } else {
        error = true;
      }
    }
    if (!error && fcls != JB_CLASS_SID && fsize > left) error = true;
    if (error) {
      Event(st, NET_UNPACK_ERR_EVT, 1, static_cast<uint16_t>(rec->length));
      break;
    }
    fsize = std::min(fsize, left);
    if (fcls == JB_CLASS_SID) Event(st, NET_UNPACK_SID_EVT, fcode == AJC_SID_GENERIC ? 0 : 1, 0);
    if ((fcode == 9 || fcode == 10 || (fcode >= 18 && fcode <= 25)) && ajc->statep->currentDec != fcode) {
      ajcReset(ajc, fcode, AJC_RESET_LAYOUT);
      ajc->statep->currentDec = static_cast<uint16_t>(fcode);
    }
    JB_PACKET f{static_cast<uint16_t>(fcls << 8 | fcode), 0xFF00, 0, static_cast<uint16_t>(ts0 + timeSum)};
    const int block = ajcAllocPayload(ajc);
    if (block >= 0) {
      uint16_t* dst = jbStoreBlock(&ajc->store, block);
      const int words = std::min<int>((fsize + 1) / 2, ajc->store.blockWords);
      for (int w = 0; w < words; ++w) {
        const int i = at + 2 * w;
        dst[w] = static_cast<uint16_t>(rec->payload[i] << 8 | (i + 1 < at + fsize ? rec->payload[i + 1] : 0));
      }
      f.payload = static_cast<uint16_t>(block << 8 | (fcode == AJC_SID_GENERIC ? fsize : 0));
    } else {
      f.payload = 0xFF00;
    }
    kept += ajcHandlePacketArrival(ajc, &f, index);
    at += fsize;
    timeSum += ft;
    ++index;
  }
  // Packet time reports: two voice packets of the same length after a
  // restart, when it changed.
  if (cls != JB_CLASS_VOICE) {
    st->hdrCount = 0;
  } else {
    if (timeSum == st->lastTotal && st->hdrCount >= 2 && timeSum != st->reportedTotal) {
      Event(st, NET_UNPACK_PTIME_EVT, static_cast<uint16_t>(timeSum / 8), 0);
      st->reportedTotal = static_cast<uint16_t>(timeSum);
    }
    ++st->hdrCount;
  }
  st->lastTotal = static_cast<uint16_t>(timeSum);
  return kept;
}
