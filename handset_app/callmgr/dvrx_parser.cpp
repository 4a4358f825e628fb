// The downlink DVRX parser: the stored frame, its messages and elements.
// Every length comes from the switch and is checked against what remains.
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Takes a frame from the switch apart and acts on it. CallMgr_StoreFrame must first copy a checked
// frame into g_frame; CallMgr_ParseFrame then walks it, and GetNextEvent handles one message and
// returns its size. Multi-part messages go on to MultiPart, which steps through their elements and
// leaves label programming to Programming and Label. The results are changes to gv_CallMgr and the
// button records, messages to other queues and acknowledgements to the switch. CallMgr_SwitchLost
// is called apart from any frame and releases the calls.
uint8_t g_frame[kDvrxFrameSize];

// Programming results.
constexpr int kAckStored = 0;
constexpr int kAckOffHook = 1;
constexpr int kAckFailed = 2;
constexpr int kAckChecksum = 5;
constexpr int kAckNoFirstPartCont = 7;
constexpr int kAckNoFirstPart = 8;

// Unlike a result of 0, which gives up only the rest of the current message, this makes
// GetNextEvent return 0 and so ends the whole frame.
constexpr int kStopFrame = -1;

void SendHeader(int qid, uint32_t type, uint32_t sub) {
  mMSG_MsgHdr h{};
  h.type = type;
  h.subType = sub;
  if (CallMgr_Outlet().send(qid, &h, sizeof h) < 0) std::printf("Send message to tAudio failed \n");
}

void SendWord(int qid, uint32_t type, uint32_t sub, int32_t word) {
  CallMgrWordMsg m{};
  m.hdr.type = type;
  m.hdr.subType = sub;
  m.word = word;
  CallMgr_Outlet().send(qid, &m, sizeof m);
}

void StopDtmf() {
  CallMgrToneMsg m{};
  m.hdr.type = mtAUDIOTONE;
  m.hdr.subType = kCallMgrStDtmfTone;
  CallMgr_Outlet().send(kCallMgrQueueAal, &m, sizeof m);
}

bool OffHookNow() { return CallMgr_HookState() != 0; }

// Busy-out and terminal disconnect.
void GoOnHook() {
  SendHeader(kCallMgrQueueAal, mtSWHOOK, stSPEAKEROFF);
  CallMgr_SetHookState(0);
  CallMgr_Outlet().closeVoicePath();
}

void Control(uint8_t b) {
  // Bit 4 is ignored: 0x83 and 0x93 both mean busy-out.
  switch (b & 0x0F) {
    case 0:
      std::printf("Destructive Reset\n");
      gv_CallMgr.keyTones = true;
      SendHeader(kCallMgrQueuePhone, kCallMgrMtRinger, kCallMgrStRingOff);
      CallMgr_ResetScreenState();
      CallMgr_Outlet().clearSharedCallState();
      SendHeader(kCallMgrQueueAal, mtCONTROL, stRESET);
      break;
    case 3:
      std::printf("Deactivate - busyout \n");
      GoOnHook();
      break;
    case 4:
      std::printf("Disconnect\nTerminal Disconnect\n");
      GoOnHook();
      break;
    case 8:
      std::printf("Switchhook Query\n");
      // Answer flag 2 marks the frame as a reply to a query, not as a change of hook state.
      CallMgr_SendHookState(OffHookNow() ? stSETOFFHOOK : stSETONHOOK, 2);
      break;
    case 9: {
      std::printf("Offhook Alert\n");
      mMSG_MsgHdr h{};
      h.type = mtSWHOOK;
      h.subType = stSPEAKERON;
      const int hl = CallMgr_Highlighted();
      // The data word is 1 when no appearance is highlighted or the highlighted one is idle, and 0
      // when it already has a call.
      h.data = (hl < 0 || pCaFb[hl].state == caIdle) ? 1 : 0;
      if (CallMgr_Outlet().send(kCallMgrQueueAal, &h, sizeof h) < 0) std::printf("Send message to tAudio failed \n");
      else std::printf("msg sent, length = %d\n", static_cast<int>(sizeof h));
      CallMgr_SetHookState(1);
      break;
    }
    default:
      break;
  }
}

void Lamp(int group, int code, uint8_t lampByte) {
  if (group != 0) return;
  const int value = CallMgr_LampValue(code);
  if (value < 0) return;
  // Bits 1 to 6 hold the button number and bit 0 picks the last argument. For example, 0x0D is
  // button 6 with argument 2, and 0x0C is button 6 with argument 1.
  const int button = (lampByte >> 1) & 0x3F;
  if (button < 6 || button > 30) return;
  CaFb_LampUpdate(button - kCaFbFirstButton, value, (lampByte & 1) ? 2 : 1);
}

// A label's text, whole or joined with its held first part. Returns the
// text length, -1 when nothing is complete, -2 when a second part came
// without its first (ack code in *ack).
int LabelText(int button, uint8_t c, const uint8_t* text, int n, uint8_t* out, int* ack) {
  CallMgrLabelPart& part = gv_CallMgr.labelPart;
  // With bit 7 set, one byte stands before the text and is skipped.
  if (c & 0x80) {
    if (n > 0) ++text, --n;
  } else if ((c & 0x60) == 0) {
    // There is one holding place for all buttons, so a new first part replaces one still waiting.
    // Nothing is stored or acknowledged until the second part comes.
    part.button = button;
    part.length = n > kCaFbLabelMax ? kCaFbLabelMax : n;
    std::memcpy(part.text, text, part.length);
    return -1;
  } else if (c & 0x40) {
    // Both parts must name the same button. The second is cut to the room the first left, which
    // may be none.
    if ((c & 0x20) && part.button == button) {
      int len = part.length;
      std::memcpy(out, part.text, len);
      const int more = n < kCaFbLabelMax - len ? n : kCaFbLabelMax - len;
      std::memcpy(out + len, text, more);
      part = CallMgrLabelPart{};
      return len + more;
    }
    // A second part that does not fit also discards the held part, so the switch has to send both
    // again.
    part = CallMgrLabelPart{};
    *ack = (c & 0x20) ? kAckNoFirstPartCont : kAckNoFirstPart;
    return -2;
  }
  if (n > kCaFbLabelMax) n = kCaFbLabelMax;
  std::memcpy(out, text, n);
  return n;
}

// A (alternate) button label: button number, control byte, text.
void Label(bool alternate, const uint8_t* d, int n) {
  if (n < 2) return;
  const int button = d[0];
  const uint8_t c = d[1];
  // Buttons count from 1 and records from 0, hence the button - 1 in the calls below.
  if (button < 1 || button > kCaFbOwnButtons) return;
  uint8_t text[kCaFbLabelMax];
  int ack = -1;
  if (!alternate) {
    if (c & 0x02) return;
    const int len = LabelText(button, c, d + 2, n - 2, text, &ack);
    if (len == -2 && !(c & 0x01)) CallMgr_SendProgAck(ack);
    if (len < 0) return;
    // Bit 0 separates the handset's own buttons, which are labelled and acknowledged, from the
    // others, which get no acknowledgement.
    if (!(c & 0x01)) {
      // The mask drops bits 6 and 5, which only told LabelText how the text was split, and bit 1,
      // which is zero here.
      CallMgr_SetBtnLabel(button - 1, text, len, c & 0x9d);
      CallMgr_SendProgAck(kAckStored);
    } else {
      SetFkeuLabel(button - 1, text, len, c & 0x9d);
    }
    return;
  }
  if (c & 0x1C) return;
  // Only mode 2, the user label in ProgAltBtnLabel, is acknowledged; switching alternate mode on
  // or off is not.
  const bool askAck = (c & 0x03) == 2;
  const int len = LabelText(button, c, d + 2, n - 2, text, &ack);
  if (len == -2 && askAck) CallMgr_SendProgAck(ack);
  if (len < 0) return;
  ProgAltBtnLabel(button - 1, text, len, c & 0x83);
  if (askAck) CallMgr_SendProgAck(kAckStored);
}

// Programming: P and its data, `n` bytes from P on. kStopFrame to stop.
int Programming(const uint8_t* d, int n, bool extended) {
  if (n < 1) return 0;
  const uint8_t p = d[0];
  if (p >= 0x50 && p <= 0x5F) {
    std::printf("SetProgramFlags");
    if (n < 2) return 0;
    // Programming is refused while off hook, before the data is checked.
    if (OffHookNow()) {
      CallMgr_SendProgAck(kAckOffHook);
    } else if (d[1] == static_cast<uint8_t>(~p)) {
      std::printf("  storing data");
      CallMgr_SendProgAck(kAckStored);
    } else {
      CallMgr_SendProgAck(kAckFailed);
    }
    std::printf("\n");
  } else if (p == 0x27) {
    if (n < 4) return 0;
    if (OffHookNow()) {
      CallMgr_SendProgAck(kAckOffHook);
    } else if (d[3] == static_cast<uint8_t>(~(d[1] ^ d[2]))) {
      std::printf(" Pass checksum \n");
      CallMgr_SendProgAck(kAckChecksum);
    } else {
      CallMgr_SendProgAck(kAckFailed);
    }
  } else if (p == 0x45 || p == 0x46) {
    if (extended) {
      std::printf("CDvrxframe: bf xx e1 4x nn gg ll zz ...\n");
      // The extended form has a length byte after the control byte. Bit 7 must be set, since that
      // is what makes LabelText skip it; otherwise it would become the label's first character.
      if (n < 3 || !(d[2] & 0x80)) return kStopFrame;
    }
    Label(p == 0x46, d + 1, n - 1);
  }
  return 0;
}

// The elements of one multi-part message of L bytes, from offset `o`.
// kStopFrame when the frame must stop.
int MultiPart(const uint8_t* m, int L, int o, bool extended) {
  while (o < L) {
    const uint8_t e = m[o];
    // An element's first byte has bit 7 set and its second has it clear. A byte that breaks this
    // means the position is lost, so the frame stops.
    if (!(e & 0x80)) return kStopFrame;
    // The first byte carries a two-bit class and a four-bit number: 0xE3 is class 3, number 3, the
    // primary display update.
    const int E = (e >> 5) & 3;
    const int W = e & 0x0F;
    if (E == 3) {
      // A class 3 element has no length of its own and takes everything up to the end of the
      // message, so no element can follow it.
      const uint8_t* data = m + o + 1;
      const int n = L - o - 1;
      if (W == 0) {
        std::printf("Parse:  trans. display control\n");
        CallMgr_SetDateTime(data, n);
      } else if (W == 3) {
        std::printf("Parse:  primary display update\n");
        CallMgr_VrkE3msg(data, n, extended);
      } else if (W == 1) {
        return Programming(data, n, extended);
      }
      return 0;
    }
    if (o + 1 >= L) return 0;
    const uint8_t b1 = m[o + 1];
    if (b1 & 0x80) return kStopFrame;
    // Bit 5 marks a three-byte lamp element. In 80 22 0D the group is 0, the code 2 and the lamp
    // byte 0x0D, so button 6 gets lamp value 1. Other classes are stepped over.
    if (b1 & 0x20) {
      if (o + 2 >= L) return 0;
      if (E == 0) Lamp(W, b1 & 0x0F, m[o + 2]);
      o += 3;
      continue;
    }
    const int D = b1 & 0x1F;
    if (E == 0) std::printf(" MSGTYPE_COMMAND\n");
    int len = 0;
    if (E == 0 && D == 26) {
      if (o + 2 >= L) return 0;
      std::printf("Parse Activation:  ");
      switch (m[o + 2]) {
        case 0x41: std::printf("Deactivate Console\n"); break;
        case 0x42: std::printf("Activate Console\n"); break;
        case 0x43:
        case 0x44:
          std::printf(m[o + 2] == 0x43 ? "Deactivate Voice Path\n" : "Activate Voice Path\n");
          std::printf("UpdateVoicePath\n");
          SendHeader(kCallMgrQueueAal, mtVSTATE, m[o + 2] == 0x44 ? kCallMgrStVoiceOn : kCallMgrStVoiceOff);
          break;
        case 0x45:
          std::printf("Headset On\n");
          SendHeader(kCallMgrQueueAal, mtSWHOOK, stHEADSETON);
          break;
        case 0x46:
          std::printf("Headset Off\n");
          SendHeader(kCallMgrQueueAal, mtSWHOOK, stHEADSETOFF);
          break;
        default: return 0;
      }
      len = 3;
    } else if (E == 0 && W == 0 && D == 5) {
      std::printf("TT Admininistration Ichan Dialing\n");
      gv_CallMgr.keyTones = true;
      len = 2;
    } else if (E == 0 && W == 0 && D == 6) {
      std::printf("TT Admininistration Schan Dialing\n");
      // The tone is stopped before the flag is cleared: once it is clear, CallMgr_SendKeyFrame
      // sends no tone messages, and the release of a held key would not end its tone.
      StopDtmf();
      gv_CallMgr.keyTones = false;
      len = 2;
    } else if (E == 0 && W == 0 && D == 9) {
      std::printf("Personalized Ring Modification\n");
      len = 3;
    } else if (E == 0 && W == 0 && D == 14) {
      std::printf("MSGAUXCTRL_DISC\n");
      len = 2;
    } else if (E == 0 && W == 0 && D == 15) {
      std::printf("MSGAUXCTRL_OFFHK_ALERT\n");
      len = 2;
    } else if (E == 0 && W == 0 && D == 17) {
      if (o + 2 >= L) return 0;
      std::printf("Switch Capabilities\n");
      gv_CallMgr.labelUpload = (m[o + 2] >> 1) & 1;
      len = 3;
    } else if (E == 0 && W == 0 && D == 24) {
      if (o + 2 >= L) return 0;
      const uint8_t v = m[o + 2];
      if (v == 0x40) std::printf("Service Link Up\n");
      else if (v == 0x08) std::printf("Service Link Down\n");
      else {
        if (v == 0x07) gv_CallMgr.callGenFlag = 1;
        return 0;
      }
      len = 3;
    } else if (E == 0 && W == 3 && D == 4) {
      if (o + 2 >= L) return 0;
      std::printf("Display Control Message\n");
      CallMgr_DisplayControl(m[o + 2]);
      len = 3;
    } else if (E == 1 && D == 1) {
      std::printf("[MSGAUXCTRL_ONHOOK]\n");
      len = 2;
    } else if (E == 1 && D == 11) {
      std::printf("[MSGAUXCTRL_PHONEID]\n");
      CallMgr_SendPhoneId();
      len = 2;
    } else {
      // The length of an unknown element is not known, so the next one cannot be found. The rest
      // of this message is dropped, but the frame continues after it.
      return 0;
    }
    if (o + len > L) return 0;
    o += len;
  }
  return 0;
}

}  // namespace

// Codes without a lamp value give -1, on which Lamp does nothing. The order is not kept
// throughout: code 8 becomes 4 and code 9 becomes 3.
int CallMgr_LampValue(int code) {
  switch (code) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    case 8: return 4;
    case 9: return 3;
    case 10: return 5;
    case 13: return 6;
    case 15: return 7;
    default: return -1;
  }
}

int CallMgr_StoreFrame(const uint8_t* frame, int available) {
  Guard g(CallMgr_Lock());
  // Cleared before the checks, so a refused frame leaves nothing of the previous one to be parsed
  // again.
  std::memset(g_frame, 0, sizeof g_frame);
  if (frame == nullptr || available < 1) return 0;
  const int n = frame[0];
  // The length byte counts itself, and the smallest frame is the four bytes before the first
  // message. The length must fit both the buffer and the bytes received.
  if (n < 4 || n > kDvrxFrameSize || n > available) {
    std::printf("CallMgr_StoreFrame: frame length %d refused\n", n);
    return 0;
  }
  std::memcpy(g_frame, frame, n);
  return 1;
}

const uint8_t* CallMgr_StoredFrame() { return g_frame; }

int CallMgr_ParseFrame() {
  Guard g(CallMgr_Lock());
  // Must live until the loop is done: while it exists, CallMgr_SendUserAlertInd queues redraws
  // behind the lamp changes of the same frame.
  const CallMgrQueuedRedraws queued;
  if (g_frame[2] != kDvrxHeader) return 0;
  const int n = g_frame[0];
  int at = 4, count = 0;
  while (at < n) {
    const int took = GetNextEvent(g_frame + at, n - at);
    // A size of 0 ends the walk, which also keeps the loop from standing still. Messages already
    // handled keep their effect and are counted.
    if (took <= 0) break;
    ++count;
    at += took;
  }
  return count;
}

int GetNextEvent(const uint8_t* p, int remaining) {
  Guard g(CallMgr_Lock());
  if (p == nullptr || remaining < 1) return 0;
  const uint8_t b = p[0];
  // The top three bits are the message type and the rest belongs to the type: 0x43 is type 2, an
  // alerter update with ring rate 3.
  switch (b >> 5) {
    case 0:
      std::printf("GetNextEvent: Unknown Message\n");
      return 0;
    case 1:
      std::printf("GetNextEvent: NEW_PORT_NUM\n");
      return 0;
    case 2:
      std::printf("UpdateAlerter\n");
      gv_CallMgr.ringRate = b & 0x0F;
      SendWord(kCallMgrQueuePhone, kCallMgrMtRinger, kCallMgrStRingRate, b & 0x0F);
      return 1;
    case 3:
      if (remaining < 3) return 0;
      Lamp(p[1], b & 0x0F, p[2]);
      return 3;
    case 4:
      Control(b);
      return 1;
    case 5: {
      const bool extended = b == 0xBF;
      int L;
      // 0xBF takes its length from the next byte, which does not count the two header bytes: BF 0A
      // is 12 bytes long. In the short form the low five bits count what follows, so 0xA5 starts a
      // message of 6 bytes.
      if (extended) {
        if (remaining < 2) return 0;
        L = p[1] + 2;
      } else {
        L = (b & 0x1F) + 1;
      }
      if (L > remaining) {
        std::printf("GetNextEvent: message length %d exceeds the frame\n", L);
        return 0;
      }
      if (MultiPart(p, L, extended ? 2 : 1, extended) == kStopFrame) return 0;
      // The declared length is returned even if MultiPart gave up early, so the next message is
      // found.
      return L;
    }
    case 6:
      std::printf("GetNextEvent: MAINTENANCE\n");
      return 0;
    default:
      std::printf("GetNextEvent: END_OF_MESSAGE\n");
      return 0;
  }
}

void CallMgr_SwitchLost() {
  Guard g(CallMgr_Lock());
  std::printf("Call server lost: calls released\n");
  SendHeader(kCallMgrQueuePhone, kCallMgrMtRinger, kCallMgrStRingOff);
  for (int i = 0; i < kCaFbCount; ++i) {
    // Feature buttons (labelled, not as appearances) keep their lamps: the
    // switch restates them. A lit record without a label yet is a line.
    CaFb& r = pCaFb[i];
    const bool feature = i != kCaFbUnnamed && (r.flags & kCaFbFlagCa) == 0 && r.serverLabel[0] != 0;
    if (feature || (r.lamps & 0x77) == 0) continue;
    // Only the bits under 0x77 are cleared; bits 3 and 7 of the lamps stay as they were.
    r.lamps &= ~0x77u;
    r.lampPending = 0;
    CallMgr_LampWD(i);
  }
  if (OffHookNow()) GoOnHook();
  // The call screen learns that no call is left.
  CallMgr_SendUserAlertInd();
}
