// Call appearances and feature buttons: the records, lamps into states,
// timers, call logging, resets, queries and the texts of a call.
#include <cstdio>
#include <cstddef>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/callmgr/label_layout.h"
#include "handset_app/callmgr/list_nav.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr uint16_t kCallSettingsBlock = eep::block::HEE_ORVEX_CALL_SETTINGS;
constexpr uint16_t kCallLogBlock = eep::block::HEE_ORVEX_APP_SETTINGS;
constexpr uint16_t kScriptParamBlock = eep::block::HEE_ORVEX_OTHER_SCRIPT_PARAM;
constexpr int kDeniedKeyTone = 110;
constexpr uint8_t kFlagNonPrimary = 0x10;
constexpr int kStoppedTimerTicks = 5;
constexpr int kFixedButton2 = 4;
constexpr int kSecondFunction = 2;

bool Valid(int i) { return i >= 0 && i < kCaFbCount; }

void Fill(uint16_t* p, int n, uint16_t v) {
  for (int i = 0; i < n; ++i) p[i] = v;
}

void ClearCallTimer(CaFb& r) {
  std::memset(r.callTimer, 0, sizeof r.callTimer);
  std::memset(r.callTimerText, 0, sizeof r.callTimerText);
}
void ClearHoldTimer(CaFb& r) {
  std::memset(r.holdTimer, 0, sizeof r.holdTimer);
  std::memset(r.holdTimerText, 0, sizeof r.holdTimerText);
}

void ClearNameNumber(CaFb& r) {
  Fill(r.log.name, kCaFbTextUnits, ' ');
  Fill(r.log.number, kCaFbTextUnits, ' ');
  r.log.nameLength = r.log.numberLength = 0;
  r.log.textsFixed = 0;
}

void ClearTexts(CaFb& r) {
  r.digitCount = 0;
  Fill(r.digits, kCaFbTextUnits, ' ');
  r.displayTextLength = 0;
  Fill(r.displayText, kCaFbTextUnits, ' ');
  Fill(r.displayLine, kCaFbLineUnits, ' ');
}

void Advance(int32_t t[3], uint16_t text[kCaFbTimerUnits]) {
  if (!(t[0] == 9 && t[1] == 59 && t[2] == 59)) {
    if (++t[2] == 60) {
      t[2] = 0;
      if (++t[1] == 60) {
        t[1] = 0;
        ++t[0];
      }
    }
  }
  CaFb_TimerText(t, text);
}

// The timer text as UTF-8 to the screen on the highlighted line, while the
// list shows the call appearances.
void ShowTimer(const uint16_t text[kCaFbTimerUnits]) {
  if (gv_CallMgr.fbView) return;  // drawn in the call-appearance view only
  char utf8[kCaFbTimerUnits + 1] = {};
  int n = 0;
  for (int i = 0; i < kCaFbTimerUnits; ++i)
    if (text[i] != 0) utf8[n++] = static_cast<char>(text[i]);
  if (n == 0) return;
  CallMgr_Outlet().showTimer(gv_CallMgr.highlightLine, utf8);
}

// "hide": the call timer text drawn for the last time.
void Hide(int i) {
  if (gv_CallMgr.toplineCT != i) return;
  ShowTimer(pCaFb[i].callTimerText);
  gv_CallMgr.toplineCT = -1;
}

void StopHold(int i) {
  if (gv_CallMgr.holdTimerState[i] != 0) {
    gv_CallMgr.holdTimerState[i] = 0;
    ClearHoldTimer(pCaFb[i]);
  }
}

void PostRecordCommand(int command, int index) {
  CallMgrRecordMsg m{};
  m.hdr.type = kCallMgrMtLamp;
  m.hdr.subType = kCallMgrStRecord;
  m.command = command;
  m.index = index;
  CallMgr_Outlet().send(kCallMgrQueuePhone, &m, sizeof m);
}

bool FeatureIndicator(int i, bool on) {
  if (i < 0 || i >= kCaFbOwnButtons) return false;
  const uint16_t type = gv_CallMgr.buttonType[i];
  if (type == 74 || type == 35) CallMgr_SetIndicator(kIndicatorFeature, on ? 1 : 0);
  if (type == 335) CallMgr_SetIndicator(kIndicatorFeature335, on ? 1 : 0);
  return true;
}

// Derives the state from the lamps; true when the in-use lamp is 7.
bool Derive(int i) {
  CaFb& r = pCaFb[i];
  const int s = (r.lamps >> 4) & 7;
  const int u = r.lamps & 7;
  int next = -1;
  if (r.flags & kCaFbFlagCa) {
    static const char* const kNames[] = {"Idle", "Held", "Ringing", "SftHld", "BrkFlt", "Active", "InUse"};
    switch (s) {
      case 0: next = caIdle; break;
      case 1: next = caHeld; break;
      case 4: next = caRinging; break;
      case 5: next = caSftHld; break;
      case 6: next = caBrkFlt; break;
      case 7:
        if (CallMgr_HookState() != 0 && u == 7) next = caActive;
        else if (CallMgr_HookState() != 0 && u != 0) next = -1;
        else next = caInUse;
        break;
      default: break;
    }
    if (next >= 0) {
      std::printf("CA%d  %s\n", i, kNames[next]);
      r.prevState = r.state;
      r.state = next;
      if (next == caRinging) CallMgr_HighlightOnRinging(i);
      if (next == caActive) CallMgr_Outlet().openVoicePath();
    }
  } else {
    static const int kFb[8] = {fbOff, fbWink, fbInvWink, -1, fbFlash, fbFlutter, fbDenied, fbOn};
    next = kFb[s];
    if (next >= 0) {
      r.prevState = r.state;
      r.state = next;
      if (next == fbDenied) {
        if (CallMgr_HasOwnCall()) CallMgr_Outlet().errorTone();
        else CallMgr_Outlet().keyTone(kDeniedKeyTone);
      }
      if (next == fbOff) FeatureIndicator(i, false);
      if (next == fbOn) FeatureIndicator(i, true);
    }
  }
  return u == 7;
}

void CaActions(int i) {
  CaFb& r = pCaFb[i];
  int& c = gv_CallMgr.callTimerState[i];
  int& h = gv_CallMgr.holdTimerState[i];
  switch (r.state) {
    case caIdle:
      r.subState = 0;
      if (c == -1) {
        CaFb_LogCall(i);
        c = kStoppedTimerTicks;
      } else if (c == -2) {
        CaFb_LogCall(i);
        c = 0;
        ClearCallTimer(r);
      }
      StopHold(i);
      if (r.prevState == caRinging) CaFb_SetCallInfo(i, kCallMissed, gv_CallMgr.dateFormat, gv_CallMgr.timeText);
      ClearTexts(r);
      ClearNameNumber(r);
      if (gv_CallMgr.displayCA == i) gv_CallMgr.displayCA = -1;
      if (gv_CallMgr.toplineCA == i) gv_CallMgr.toplineCA = -1;
      if (gv_CallMgr.unnamed) gv_CallMgr.switchCursor = 0;
      break;
    case caHeld:
      if (c < 0) {
        c = -2;
        h = -1;
      }
      Hide(i);
      break;
    case caRinging:
      if (c > 0) {
        c = 0;
        ClearCallTimer(r);
      }
      Hide(i);
      StopHold(i);
      if (CallMgr_Outlet().settingWord(kCallSettingsBlock, 8) == 0)
        CallMgr_SendButtonPush(kFixedButton2, kSecondFunction);
      break;
    case caSftHld:
      if (c == -1) c = -2;
      Hide(i);
      StopHold(i);
      break;
    case caBrkFlt:
      break;
    case caActive:
      StopHold(i);
      if (r.prevState == caRinging) {
        r.subState = 0;
        CaFb_SetCallInfo(i, kCallAnswered, gv_CallMgr.dateFormat, gv_CallMgr.timeText);
        if (c > 0) ClearCallTimer(r);
        c = -1;
        gv_CallMgr.toplineCT = i;
      } else {
        if (c < 0) {
          c = -1;
          gv_CallMgr.toplineCT = i;
        }
        if (c > 0) {
          c = 0;
          ClearCallTimer(r);
        }
        if (c == 0) {
          if (gv_CallMgr.unnamed) {
            if (i == kCaFbUnnamed) {
              c = -1;
              gv_CallMgr.toplineCT = i;
            }
          } else if (!gv_CallMgr.normalDisplay && gv_CallMgr.switchCursor >= 5) {
            std::printf("Call was established\n");
            CaFb_SetCallInfo(i, kCallDialled, gv_CallMgr.dateFormat, gv_CallMgr.timeText);
            c = -1;
            gv_CallMgr.toplineCT = i;
          }
        }
      }
      break;
    case caInUse:
      StopHold(i);
      if (r.prevState == caRinging) {
        CaFb_SetCallInfo(i, kCallAnswered, gv_CallMgr.dateFormat, gv_CallMgr.timeText);
        if (c > 0) ClearCallTimer(r);
        c = -2;
      } else if (c < 0) {
        c = -2;
      } else if (c > 0) {
        c = 0;
        ClearCallTimer(r);
      }
      Hide(i);
      break;
    default:
      break;
  }
}

bool IsNumberUnit(uint16_t u) {
  return (u >= '0' && u <= '9') || u == '*' || u == '#' || u == ',' || u == '(' || u == ')' || u == '-' ||
         u == '.';
}

// The first run of at least 3 units in line[2..n): a space at the start of
// a run is dropped, one inside it kept, a second in a row ends it.
int FirstRun(const uint16_t* line, int n, bool (*member)(uint16_t), int limit, uint16_t* out) {
  int len = 0;
  auto finish = [&]() {
    while (len > 0 && out[len - 1] == ' ') --len;
    const bool ok = len >= 3;
    if (!ok) len = 0;
    return ok;
  };
  for (int k = 2; k < n; ++k) {
    const uint16_t u = line[k];
    if (u == ' ') {
      if (len == 0) continue;
      if (out[len - 1] == ' ') {
        if (finish()) return len;
        continue;
      }
      out[len++] = u;
    } else if (member(u)) {
      out[len++] = u;
    } else {
      if (finish()) return len;
      continue;
    }
    if (len >= limit && finish()) return len;
    if (len >= limit) len = 0;
  }
  return finish() ? len : 0;
}

bool IsPrefix(const uint16_t* p, int pn, const uint16_t* s) { return std::memcmp(p, s, pn * sizeof(uint16_t)) == 0; }

// The logged name: a caller-name line's without its trailing blanks, else
// the phonebook's for the number, else none.
void LogName(CaFbCallLog& e, const CallMgrOutlet& o) {
  int n = e.nameLength < 0 ? 0 : (e.nameLength > kCaFbTextUnits ? kCaFbTextUnits : e.nameLength);
  while (n > 0 && e.name[n - 1] == ' ') --n;
  const int digits = e.numberLength < 0 ? 0 : (e.numberLength > kCaFbTextUnits ? kCaFbTextUnits : e.numberLength);
  if (n == 0 && digits > 0) {
    char number[kCaFbTextUnits + 1] = {};
    bool ascii = true;
    for (int k = 0; k < digits; ++k) {
      if (e.number[k] >= 0x80) ascii = false;
      number[k] = static_cast<char>(e.number[k]);
    }
    uint16_t found[21] = {};
    const int f = ascii ? o.lookupName(number, found) : 0;
    n = f > 21 ? 21 : (f < 0 ? 0 : f);
    Fill(e.name, kCaFbTextUnits, ' ');
    std::memcpy(e.name, found, n * sizeof(uint16_t));
  }
  e.nameLength = static_cast<int16_t>(n);
}

void StoreLabel(uint16_t* dst, const uint8_t* text, int length, bool utf8, int index) {
  std::memset(dst, 0, kCaFbLabelUnits * sizeof(uint16_t));
  if (text == nullptr || length <= 0) return;
  if (utf8) {
    int used = 0, written = 0;
    const int rc = CaFb_Utf8ToUtf16(text, length, dst, kCaFbLabelMax, &used, &written);
    if (rc != 0) std::printf("CaFb_LabelBtn(), UTF8toUTF16 CONVERSION ERROR %d\n", rc);
    (void)index;
    return;
  }
  if (length > kCaFbLabelMax) length = kCaFbLabelMax;
  for (int k = 0; k < length; ++k) dst[k] = CaFb_DvrxChar(text[k], k == 0 || text[k - 1] == ' ');
}

}  // namespace

void CaFb_TimerText(const int32_t t[3], uint16_t out[kCaFbTimerUnits]) {
  const bool noHour = t[0] == 0;
  out[0] = noHour ? ' ' : static_cast<uint16_t>('0' + t[0]);
  out[1] = noHour ? ' ' : ':';
  out[2] = (noHour && t[1] < 10) ? ' ' : static_cast<uint16_t>('0' + t[1] / 10);
  out[3] = static_cast<uint16_t>('0' + t[1] % 10);
  out[4] = ':';
  out[5] = static_cast<uint16_t>('0' + t[2] / 10);
  out[6] = static_cast<uint16_t>('0' + t[2] % 10);
}

void CaFb_InitAll() {
  Guard g(CallMgr_Lock());
  for (int i = 0; i < kCaFbCount; ++i) {
    CaFb& r = pCaFb[i];
    r = CaFb{};
    r.index = i;
    const int none = i == kCaFbUnnamed ? 0 : -1;
    r.slot[0] = r.slot[1] = r.page[0] = r.page[1] = none;
    ClearTexts(r);
    ClearNameNumber(r);
    Fill(r.log.callData, 16, ' ');
    Fill(r.log.durationText, kCaFbTimerUnits, ' ');
    if (i == kCaFbUnnamed) r.flags = kCaFbFlagsUnnamed;
  }
}

void CaFb_ClearRecord(int i) {
  Guard g(CallMgr_Lock());
  if (!Valid(i)) return;
  CaFb& r = pCaFb[i];
  r.prevState = r.state;
  r.lamps = 0;
  r.state = 0;
  r.lampPending = r.resetPending = 0;
  ClearTexts(r);
  ClearCallTimer(r);
  ClearHoldTimer(r);
  ClearNameNumber(r);
  r.log.callType = r.log.callValue = 0;
  Fill(r.log.callData, 16, ' ');
  Fill(r.log.durationText, kCaFbTimerUnits, ' ');
}

void CaFb_StoreLamp(int i, int value, int selector) {
  Guard g(CallMgr_Lock());
  if (!Valid(i)) return;
  CaFb& r = pCaFb[i];
  uint32_t lamps = r.lamps;
  if (selector == 0) {
    lamps = static_cast<uint32_t>(value) & 0x77;
  } else if (selector == 1) {
    lamps = (lamps & ~7u) | (static_cast<uint32_t>(value) & 7);
    std::printf("IUse_%d_%d = %x\n", i, r.index, value);
  } else if (selector == 2) {
    lamps = (lamps & ~0x70u) | ((static_cast<uint32_t>(value) & 7) << 4);
    std::printf("b=0x%x\nb=0x%x\nStatus_%d = %x\n", r.lamps, lamps, i, value);
  } else {
    return;
  }
  if ((lamps & 0x77) == (r.lamps & 0x77)) return;
  r.lamps = lamps;
  std::printf("bypass status lamp debounce\n");
  r.lampPending = 0;
  PostRecordCommand(kCallMgrCmdLamp, i);
}

void CaFb_LampUpdate(int index, int value, int selector) {
  Guard g(CallMgr_Lock());
  if (index < -1 || index >= kCaFbOwnButtons) return;
  if (gv_CallMgr.unnamed) {
    if (index == 0) CaFb_StoreLamp(kCaFbUnnamed, value, selector);
    return;
  }
  if (index == -1) {
    gv_CallMgr.mwLamp = value & 7;
    std::printf("Led msg %d\n", gv_CallMgr.mwLamp);
    CallMgr_Outlet().messageWaiting(gv_CallMgr.mwLamp);
    return;
  }
  CaFb_StoreLamp(index, value, selector);
}

void CallMgr_LampWD(int i) {
  Guard g(CallMgr_Lock());
  if (!Valid(i)) return;
  CaFb& r = pCaFb[i];
  const bool inUse7 = Derive(i);
  if (inUse7) {
    const int hl = CallMgr_Highlighted();
    if (hl < 0 || pCaFb[hl].state != caHeld) {
      if (hl >= 0 && pCaFb[hl].state == caSftHld && r.state == caActive) r.subState = 3;
      CallMgr_AutoScroll(i);
    }
    gv_CallMgr.selectedCA = i;
  } else if (gv_CallMgr.selectedCA == i) {
    gv_CallMgr.selectedCA = -1;
  }
  std::printf("[CallMgr_LampWD] selectedCA=%d, ndx = %d\n", gv_CallMgr.selectedCA, i);
  if (r.state == r.prevState) return;
  if (r.flags & kCaFbFlagCa) CaActions(i);
  CallMgr_SendComStartInd();
  const bool onPage = r.page[gv_CallMgr.widthMode] == gv_CallMgr.currentPage;
  if (gv_CallMgr.callScreenShown && (!(r.flags & kCaFbFlagCa) || r.state != caBrkFlt) && onPage &&
      !gv_CallMgr.altMode)
    CallMgr_SendComStartInd();
}

void CallMgr_Tick() {
  Guard g(CallMgr_Lock());
  const int hl = CallMgr_Highlighted();
  const int first = gv_CallMgr.unnamed ? kCaFbUnnamed : 0;
  const int last = gv_CallMgr.unnamed ? kCaFbUnnamed : kCaFbCallAppearances - 1;
  for (int i = first; i <= last; ++i) {
    CaFb& r = pCaFb[i];
    int& h = gv_CallMgr.holdTimerState[i];
    int& c = gv_CallMgr.callTimerState[i];
    if (h < 0) {
      Advance(r.holdTimer, r.holdTimerText);
      if (h == -1 && i == hl) {
        const bool shown = !gv_CallMgr.unnamed ||
                           (gv_CallMgr.callScreenShown && r.page[gv_CallMgr.widthMode] == gv_CallMgr.currentPage &&
                            !gv_CallMgr.altMode);
        if (shown) ShowTimer(r.holdTimerText);
      }
    }
    if (c < 0) {
      Advance(r.callTimer, r.callTimerText);
      if (c == -1 && i == hl) ShowTimer(r.callTimerText);
    } else if (c > 0) {
      if (--c == 0) {
        ClearCallTimer(r);
        Hide(i);
      }
    }
  }
}

void CaFb_ResetCall(int i) {
  Guard g(CallMgr_Lock());
  if (!Valid(i)) return;
  CaFb& r = pCaFb[i];
  ClearTexts(r);
  ClearNameNumber(r);
  if (gv_CallMgr.callTimerState[i] == -1) {
    gv_CallMgr.callTimerState[i] = 0;
    ClearCallTimer(r);
    const int hl = CallMgr_Highlighted();
    if (hl >= 0) ShowTimer(pCaFb[hl].callTimerText);
  }
}

void CaFb_StartCallTimer(int i, bool restart) {
  Guard g(CallMgr_Lock());
  if (!Valid(i)) return;
  int& c = gv_CallMgr.callTimerState[i];
  if (restart || c > 0) ClearCallTimer(pCaFb[i]);
  c = -1;
  gv_CallMgr.toplineCT = i;
}

void CaFb_SetCallInfo(int i, int type, int value, const uint16_t* data) {
  Guard g(CallMgr_Lock());
  if (!Valid(i) || i == kCaFbUnnamed) return;
  CaFb& r = pCaFb[i];
  r.log.callType = static_cast<int16_t>(type);
  r.log.callValue = static_cast<int16_t>(value);
  if (data != nullptr) std::memcpy(r.log.callData, data, sizeof r.log.callData);
  const int* k = gv_CallMgr.clock;
  r.log.dateTime = static_cast<uint32_t>((k[0] + 2000) << 20 | k[1] << 16 | k[2] << 11 | k[3] << 6 | k[4]);
  if (type == kCallDialled) {
    if (r.subState == 3) r.subState = 0;
    if (r.digitCount > 0) {
      std::memcpy(r.log.number, r.digits, sizeof r.log.number);
      r.log.numberLength = static_cast<int16_t>(r.digitCount);
      std::memcpy(r.log.name, r.displayText, sizeof r.log.name);
      r.log.nameLength = r.displayTextLength;
      r.digitCount = 0;
      r.displayTextLength = 0;
    }
  } else if (type == kCallMissed) {
    CaFb_LogCall(i);
  }
}

void CaFb_LogCall(int i) {
  Guard g(CallMgr_Lock());
  if (!Valid(i) || i == kCaFbUnnamed) return;
  const CallMgrOutlet& o = CallMgr_Outlet();
  if (o.settingWord(kScriptParamBlock, 6) == 0) return;
  CaFb& r = pCaFb[i];
  std::memcpy(r.log.durationText, r.callTimerText, sizeof r.log.durationText);
  const int which = (r.flags & kFlagNonPrimary) ? 4 : 2;
  if (o.settingWord(kCallLogBlock, 0) != 0 && o.settingWord(kCallLogBlock, which) != 0) {
    CaFbCallLog entry = r.log;
    LogName(entry, o);
    o.callLog(&entry);
  }
  if (r.log.callType == kCallMissed) {
    o.missedCall();
    CallMgr_SetIndicator(kIndicatorMissed, 1);
  }
  ClearNameNumber(r);
}

void CaFb_SetCallTexts(int i, const uint16_t* line, bool raw) {
  Guard g(CallMgr_Lock());
  if (!Valid(i) || line == nullptr) return;
  CaFb& r = pCaFb[i];
  for (int k = 2; k < kCaFbLineUnits; ++k)
    r.displayLine[k] = raw ? line[k] : CaFb_DvrxChar(static_cast<uint8_t>(line[k]), line[k - 1] == ' ' || k == 2);
  if (r.log.textsFixed == 1) return;
  // Only the number comes from the line: its words are the switch's
  // ("calling", "talk"), and a name comes from a caller-name line or the
  // phonebook.
  uint16_t run[kCaFbLineUnits];
  int n = FirstRun(r.displayLine, kCaFbLineUnits, IsNumberUnit, kCaFbTextUnits, run);
  const int have = r.log.numberLength;
  if (n > have && (IsPrefix(r.log.number, have, run) || (n == have + 1 && IsPrefix(r.log.number, have, run + 1)))) {
    std::memcpy(r.log.number, run, n * sizeof(uint16_t));
    r.log.numberLength = static_cast<int16_t>(n);
  }
}

void CaFb_SetNameNumber(int i, const uint16_t* name, int nl, const uint16_t* number, int ml, bool raw) {
  Guard g(CallMgr_Lock());
  if (!Valid(i)) return;
  CaFb& r = pCaFb[i];
  nl = nl < 0 ? 0 : (nl > kCaFbTextUnits ? kCaFbTextUnits : nl);
  ml = ml < 0 ? 0 : (ml > kCaFbTextUnits ? kCaFbTextUnits : ml);
  ClearNameNumber(r);
  for (int k = 0; k < nl; ++k) r.log.name[k] = raw ? name[k] : CaFb_DvrxChar(static_cast<uint8_t>(name[k]), k == 0 || name[k - 1] == ' ');
  for (int k = 0; k < ml; ++k) r.log.number[k] = raw ? number[k] : CaFb_DvrxChar(static_cast<uint8_t>(number[k]), false);
  r.log.nameLength = static_cast<int16_t>(nl);
  r.log.numberLength = static_cast<int16_t>(ml);
  r.log.textsFixed = 1;
}

void CaFb_LabelBtn(int i, const uint8_t* text, int length, uint8_t flags, const int page[2], const int slot[2]) {
  Guard g(CallMgr_Lock());
  if (!Valid(i)) return;
  CaFb& r = pCaFb[i];
  StoreLabel(r.serverLabel, text, length, (flags & kCaFbFlagUtf8) != 0, i);
  r.flags = flags;
  if (page != nullptr) r.page[0] = page[0], r.page[1] = page[1];
  if (slot != nullptr) r.slot[0] = slot[0], r.slot[1] = slot[1];
}

void CaFb_LabelAlt(int i, const uint8_t* text, int length, uint8_t flags) {
  Guard g(CallMgr_Lock());
  if (!Valid(i)) return;
  CaFb& r = pCaFb[i];
  StoreLabel((flags & kCaFbFlagAlt) ? r.userLabel : r.altLabel, text, length, (flags & kCaFbFlagUtf8) != 0, i);
}

int CaFb_Utf8ToUtf16(const uint8_t* s, int n, uint16_t* d, int cap, int* used, int* written) {
  int i = 0, o = 0, rc = 0;
  while (i < n) {
    const uint8_t b = s[i];
    int need = 0;
    uint32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC0 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
    } else {
      rc = 3;
      break;
    }
    if (i + need >= n && need > 0) {
      rc = 1;
      break;
    }
    bool bad = false;
    for (int k = 1; k <= need; ++k) {
      const uint8_t c = s[i + k];
      if (c < 0x80 || c > 0xBF) bad = true;
      cp = cp << 6 | (c & 0x3F);
    }
    if (bad) {
      rc = 3;
      break;
    }
    if (o >= cap) {
      rc = 2;
      break;
    }
    d[o++] = static_cast<uint16_t>(cp);
    i += need + 1;
  }
  if (used != nullptr) *used = i;
  if (written != nullptr) *written = o;
  return rc;
}

int CaFb_GetState(int i) {
  Guard g(CallMgr_Lock());
  return Valid(i) ? pCaFb[i].state : -1;
}
int CaFb_GetPrevState(int i) {
  Guard g(CallMgr_Lock());
  return Valid(i) ? pCaFb[i].prevState : -1;
}
int CaFb_GetSubState(int i) {
  Guard g(CallMgr_Lock());
  return Valid(i) ? pCaFb[i].subState : -1;
}
void CaFb_SaveSubState(int i, int state) {
  Guard g(CallMgr_Lock());
  std::printf("[CaFb_SaveSubState] index = %d, state = %d\n", i, state);
  if (Valid(i)) pCaFb[i].subState = state;
}
int CaFb_IsCa(int i) {
  Guard g(CallMgr_Lock());
  return Valid(i) && (pCaFb[i].flags & kCaFbFlagCa) ? 1 : 0;
}
int CaFb_GetFlags(int i) {
  Guard g(CallMgr_Lock());
  return Valid(i) ? pCaFb[i].flags : 0;
}
int CaFb_GetDigitCount(int i) {
  Guard g(CallMgr_Lock());
  return Valid(i) ? pCaFb[i].digitCount : 0;
}
void StoreDigit(int i, uint16_t digit) {
  Guard g(CallMgr_Lock());
  if (!Valid(i) || pCaFb[i].digitCount >= kCaFbTextUnits) return;
  pCaFb[i].digits[pCaFb[i].digitCount++] = digit;
}
void CaFb_ClearDigits(int i) {
  Guard g(CallMgr_Lock());
  if (!Valid(i)) return;
  pCaFb[i].digitCount = 0;
  Fill(pCaFb[i].digits, kCaFbTextUnits, ' ');
}
int CaFb_StoreDisplayText(int i, const uint16_t* text, int length) {
  Guard g(CallMgr_Lock());
  if (!Valid(i) || text == nullptr || pCaFb[i].displayTextLength != 0) return 0;
  if (length > kCaFbTextUnits) length = kCaFbTextUnits;
  if (length <= 0) return 0;
  std::memcpy(pCaFb[i].displayText, text, length * sizeof(uint16_t));
  pCaFb[i].displayTextLength = static_cast<int16_t>(length);
  return 1;
}

namespace {
template <typename Pred>
int AnyCa(Pred pred) {
  Guard g(CallMgr_Lock());
  if (gv_CallMgr.unnamed) return pred(pCaFb[kCaFbUnnamed].state, true) ? 1 : 0;
  for (int i = 0; i < kCaFbCallAppearances; ++i)
    if (gv_CallMgr.callAppearance[i] && pred(pCaFb[i].state, false)) return 1;
  return 0;
}
}  // namespace

int CallMgr_IsHeld() { return AnyCa([](int s, bool) { return s == caHeld; }); }
int CallMgr_IsRinging() { return AnyCa([](int s, bool) { return s == caRinging; }); }
int CallMgr_IsSoftHeld() { return AnyCa([](int s, bool) { return s == caSftHld; }); }
int CallMgr_QueryActive() { return AnyCa([](int s, bool) { return s == caActive; }); }
int CallMgr_HasOwnCall() {
  return AnyCa([](int s, bool unnamed) { return unnamed ? s != caIdle : (s != caIdle && s != caInUse); });
}

void CallMgr_ResetState() {
  std::lock_guard<std::recursive_mutex> hold(CallMgr_Lock());
  CallMgrState fresh{};
  fresh.keyTones = true;
  fresh.selectedCA = fresh.toplineCT = fresh.toplineCA = fresh.displayCA = -1;
  fresh.normalDisplay = true;
  for (uint16_t& u : fresh.timeText) u = ' ';
  // The hook byte is read by libmerrow's threads without the lock: it is
  // stored on its own, the bytes around it copied.
  constexpr size_t kHookAt = offsetof(CallMgrState, hookState);
  auto* to = reinterpret_cast<unsigned char*>(&gv_CallMgr);
  const auto* from = reinterpret_cast<const unsigned char*>(&fresh);
  std::memcpy(to, from, kHookAt);
  std::memcpy(to + kHookAt + 1, from + kHookAt + 1, sizeof(CallMgrState) - kHookAt - 1);
  CallMgr_StoreHookState(0);
  CaFb_InitAll();
  CallMgr_ResetLayout();
}

int CallMgr_Highlighted() {
  std::lock_guard<std::recursive_mutex> hold(CallMgr_Lock());
  if (gv_CallMgr.unnamed) return kCaFbUnnamed;
  const int i = gv_CallMgr.topIndex + gv_CallMgr.highlightLine;
  return i >= 0 && i < kCaFbCount ? i : -1;
}
