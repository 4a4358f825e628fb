// The switch display: the 40-character line the switch writes with its
// cursor sequences, call-associated lines, conference capture, the
// caller-name lookup, display control and the switch's date and time.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/callmgr/callmgr_log.h"
#include "handset_app/callmgr/terminal_charset.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/hw/date/clk_date.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr int kCols = kCaFbLineUnits;
constexpr int kLast = kCols - 1;
constexpr uint8_t kEsc = 0x1B;
constexpr int kSubNorm = 0, kSubConf = 2, kSubInConf = 4;
constexpr int kTopLineWidth = 104;

void Blank(uint16_t* p, int from, int to) {
  for (int k = from; k <= to; ++k) p[k] = ' ';
}

void Home() { gv_CallMgr.switchCursor = gv_CallMgr.digitsCursor = 0; }

// The record a call-associated line names, -1 when the line is not one.
int LineRecord(const uint16_t* line) {
  if (line[1] != '=') return -1;
  const uint16_t c = line[0];
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'V') return 26 + (c - 'A');
  return -1;
}

// Runs of spaces reduced to one, a final space dropped; the units written.
int Reduce(const uint16_t* in, int n, uint16_t* out) {
  int o = 0;
  for (int k = 0; k < n; ++k) {
    if (in[k] == ' ' && (o == 0 ? false : out[o - 1] == ' ')) continue;
    out[o++] = in[k];
  }
  if (o > 0 && out[o - 1] == ' ') --o;
  out[o] = 0;
  return o;
}

int Utf16ToUtf8(const uint16_t* in, int n, char* out, int size) {
  int o = 0;
  for (int k = 0; k < n; ++k) {
    const uint16_t u = in[k];
    const int need = u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
    if (o + need >= size) break;
    if (need == 1) {
      out[o++] = static_cast<char>(u);
    } else if (need == 2) {
      out[o++] = static_cast<char>(0xC0 | u >> 6);
      out[o++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out[o++] = static_cast<char>(0xE0 | u >> 12);
      out[o++] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
      out[o++] = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  out[o] = 0;
  return o;
}

bool OnShownPage(int i) {
  const CaFb& r = pCaFb[i];
  return gv_CallMgr.callScreenShown && r.page[gv_CallMgr.widthMode] == gv_CallMgr.currentPage;
}

bool SelectedIs(int state, int sub) {
  const int s = gv_CallMgr.selectedCA;
  return s >= 0 && s < kCaFbCount && pCaFb[s].state == state && pCaFb[s].subState == sub;
}

// A call-associated text: off the top line when its record is on the page
// shown, else on it.
void TopLine(int index) {
  if (OnShownPage(index) && gv_CallMgr.widthMode == 0 && !gv_CallMgr.altMode) {
    gv_CallMgr.toplineCA = -1;
    CallMgr_RemoveCATopLn();
  } else {
    CallMgr_Log("I have to display [...] to top line !!\n");
    gv_CallMgr.toplineCA = index;
    CallMgr_SendUserAlertInd();
  }
}

void CallAssociated(int index, bool extended) {
  CallMgr_Log("CallMgr_VrkE3msg-2 call-associated\n");
  if (gv_CallMgr.unnamed) {
    if (index != 0) return;
    index = kCaFbUnnamed;
  }
  CaFb& r = pCaFb[index];
  if (r.state == caActive && r.subState == kSubInConf) CaFb_SaveSubState(gv_CallMgr.selectedCA, kSubNorm);
  gv_CallMgr.displayCA = index;
  CaFb_SetCallTexts(index, gv_CallMgr.switchDisplay, extended);
  TopLine(index);
  CallMgr_Log("callstate_%d\n", r.state);
  int& c = gv_CallMgr.callTimerState[index];
  if (r.state == caActive && c >= 0 && gv_CallMgr.switchCursor >= 5) {
    CallMgr_Log("!!!!!!!!!!!!!!  <<<<< Call now established>>>>>!!!!!!!!!!!!!!!!!!\n");
    // An answered call's timer already runs: this is a call placed here.
    CaFb_SetCallInfo(index, kCallDialled, gv_CallMgr.dateFormat, gv_CallMgr.timeText);
    CaFb_StartCallTimer(index, false);
    CallMgr_SendUserAlertInd();
  }
}

// A full captured line equal to entry k.
bool LineIs(int k) {
  return k >= 0 && k < gv_CallMgr.confCount &&
         std::memcmp(gv_CallMgr.confLines[k], gv_CallMgr.ncaDisplay, kCols * sizeof(uint16_t)) == 0;
}

void PressFeature(int feature) {
  const int record = CallMgr_findFB(feature);
  if (record > 0 || (gv_CallMgr.buttonInfoReceived && gv_CallMgr.buttonType[0] == feature))
    CallMgr_PressAppearance(record);
}

void Seek(bool& on, int& counter, bool drop) {
  if (gv_CallMgr.switchCursor != kLast) return;
  if (LineIs(gv_CallMgr.confSelected)) {
    on = false;
    counter = 0;
    if (drop) CallMgr_SendButton2();
    else PressFeature(kFeatureConfAct);
  } else if (counter <= gv_CallMgr.confCount) {
    ++counter;
    PressFeature(kFeatureConfNext);
  } else {
    on = false;
    counter = 0;
  }
}

// `shown`: the line went to the top line within this element already.
void NonCallAssociated(bool extended, bool shown) {
  uint16_t* nca = gv_CallMgr.ncaDisplay;
  for (int k = 0; k < kCols; ++k) {
    const uint16_t u = gv_CallMgr.switchDisplay[k];
    nca[k] = extended ? u : CallMgr_TerminalCharToUcs2(static_cast<uint8_t>(u), k == 0 || gv_CallMgr.switchDisplay[k - 1] == ' ', false);
  }
  static const uint16_t kConf[] = {'C', 'o', 'n', 'f'};
  static const uint16_t kParty[] = {'p', 'a', 'r', 't', 'y', ' ', 'c', 'o', 'n', 'f'};
  if ((std::memcmp(nca, kConf, sizeof kConf) == 0 || std::memcmp(nca + 2, kParty, sizeof kParty) == 0) &&
      SelectedIs(caActive, kSubConf))
    CaFb_SaveSubState(gv_CallMgr.selectedCA, kSubInConf);
  if (gv_CallMgr.confCapture) {
    if (gv_CallMgr.switchCursor != kLast) return;
    int& n = gv_CallMgr.confCount;
    if (n > 0 && (LineIs(0) || n >= kConfLinesMax)) {
      gv_CallMgr.confCapture = false;
      CallMgr_SendConfDetailsCnf();
      return;
    }
    std::memcpy(gv_CallMgr.confLines[n], nca, kCols * sizeof(uint16_t));
    gv_CallMgr.confLines[n][kCols] = 0;
    ++n;
    PressFeature(kFeatureConfNext);
  } else if (gv_CallMgr.dropSeek) {
    Seek(gv_CallMgr.dropSeek, gv_CallMgr.dropSeekCount, true);
  } else if (gv_CallMgr.actSeek) {
    Seek(gv_CallMgr.actSeek, gv_CallMgr.actSeekCount, false);
  } else if (!shown) {
    CallMgr_ShowNcaTopLine();
  }
}

void TwoDigits(uint16_t* at, int v, bool leadingSpace) {
  v = v < 0 ? 0 : v % 100;
  at[0] = (leadingSpace && v < 10) ? ' ' : static_cast<uint16_t>('0' + v / 10);
  at[1] = static_cast<uint16_t>('0' + v % 10);
}

}  // namespace

void CallMgr_VrkE3msg(const uint8_t* p, int n, bool extended) {
  Guard g(CallMgr_Lock());
  if (p == nullptr || n < 0) n = 0;
  uint16_t* d = gv_CallMgr.switchDisplay;
  int& cur = gv_CallMgr.switchCursor;
  if (cur < 0 || cur > kLast) cur = 0;
  int k = 0;
  bool shown = false;  // the cleared line is on the top line, nothing written since
  while (k < n) {
    const uint8_t b = p[k];
    if (b == kEsc) {
      const int left = n - k - 1;
      if (left > 4 && p[k + 1] == 'T') {
        CallMgr_CallerNameLookup(p + k + 2, left - 1, extended);
        break;
      }
      if (left < 3 || p[k + 1] != '[') break;
      const uint8_t a = p[k + 2], q = p[k + 3];
      if (q == 'K') {
        if (a == 0) {
          Blank(d, cur, kLast);
        } else if (a == 1) {
          Blank(d, 0, cur);
          Home();
        } else if (a == 2) {
          Blank(d, 0, kLast);
          Blank(gv_CallMgr.ncaDisplay, 0, kLast);
          Home();
          CallMgr_ShowNcaTopLine();
          shown = true;
        } else {
          break;
        }
        k += 4;
      } else if (a == ';') {
        if (q != 'H') break;
        Home();
        k += 4;
      } else if (q == ';') {
        if (k + 4 >= n) break;
        const uint8_t c = p[k + 4];
        if (c == 'H') {
          Home();
          k += 5;
        } else {
          if (k + 5 >= n || p[k + 5] != 'H' || c > kLast) break;
          cur = gv_CallMgr.digitsCursor = c;
          k += 6;
        }
      } else {
        k += 4;
      }
      continue;
    }
    if (extended) {
      const int size = b < 0x80 ? 1 : (b >= 0xE0 ? 3 : 2);
      int used = 0, written = 0;
      const int rc = CaFb_Utf8ToUtf16(p + k, n - k < size ? n - k : size, d + cur, 1, &used, &written);
      if (rc != 0 || used <= 0) {
        CallMgr_Log("CallMgr_VrkE3msg(), UTF8toUTF16 CONVERSION ERROR %d\n", rc);
        break;
      }
      k += used;
      shown = false;
    } else {
      ++k;
      if (b == 0xE3) continue;
      d[cur] = b;
      shown = false;
    }
    if (cur < kLast) ++cur;
  }
  if (gv_CallMgr.digitsCursor < cur) gv_CallMgr.digitsCursor = cur;
  const int record = LineRecord(d);
  if (record >= 0) CallAssociated(record, extended);
  else NonCallAssociated(extended, shown);
}

void CallMgr_CallerNameLookup(const uint8_t* p, int length, bool extended) {
  Guard g(CallMgr_Lock());
  if (p == nullptr || length < 4) return;
  const uint16_t* d = gv_CallMgr.switchDisplay;
  int record = LineRecord(d);
  if (gv_CallMgr.unnamed) record = record == 0 ? kCaFbUnnamed : -1;
  else if (record > 'x' - 'a') record = -1;
  if (record < 0) return;
  int nc = p[0], nl = p[1];
  const int uc = p[2];
  int ul = p[3];
  if (nc >= kCols || uc >= kCols) return;
  if (nc + nl > kCols) nl = kCols - nc;
  if (uc + ul > kCols) ul = kCols - uc;
  uint16_t number[kCols];
  for (int k = 0; k < ul; ++k)
    number[k] = extended ? d[uc + k] : CallMgr_TerminalCharToUcs2(static_cast<uint8_t>(d[uc + k]), false, false);
  std::memset(gv_PhoneNumber, 0, sizeof gv_PhoneNumber);
  Utf16ToUtf8(number, ul, gv_PhoneNumber, sizeof gv_PhoneNumber);
  uint16_t* line = gv_CallMgr.switchDisplay;
  uint16_t name[21] = {};
  const int found = CallMgr_Outlet().lookupName(gv_PhoneNumber, name);
  if (found > 0) {
    CallMgr_Log("\n\n[PHONE_BOOK]SEARCH : FOUND\n\n");
    Blank(line, nc, nc + nl - 1);
    const int room = uc - nc;
    int w = 0;
    // An 8-bit line holds terminal characters, an extended one UTF-16.
    for (; w < found && w < room && w < 21 && nc + w < kCols; ++w)
      line[nc + w] = extended ? name[w] : CallMgr_Ucs2ToTerminalChar(name[w], w == 0 || name[w - 1] == ' ');
    // The name field now runs up to the number.
    nl = room > 0 ? room : 0;
  } else {
    CallMgr_Log("\n\n[PHONE_BOOK]SEARCH : NOT FOUND\n\n");
  }
  if (gv_CallMgr.ringRate == 11 || gv_CallMgr.ringRate == 12)
    CallMgr_SendRingerUpdateInd(gv_CallMgr.ringRate | 0xF0, gv_CallMgr.lastRingerValue);
  if (length > 4 && p[4] == 'X' && gv_CallMgr.callTimerState[record] < 0) CaFb_StartCallTimer(record, true);
  uint16_t nameText[kCols];
  for (int k = 0; k < nl && nc + k < kCols; ++k) {
    const uint16_t u = line[nc + k];
    nameText[k] =
        extended ? u : CallMgr_TerminalCharToUcs2(static_cast<uint8_t>(u), k == 0 || line[nc + k - 1] == ' ', false);
  }
  CaFb_SetNameNumber(record, nameText, nl, number, ul, true);
}

void CallMgr_DisplayControl(int value) {
  Guard g(CallMgr_Lock());
  if ((value & 0x40) == 0) return;
  if (value == 0x41) {
    gv_CallMgr.normalDisplay = true;
    return;
  }
  const int mode = value & 0x3F;
  if (mode < 1 || mode > 8) return;
  gv_CallMgr.normalDisplay = false;
  const int s = gv_CallMgr.selectedCA;
  if (s < 0 || s >= kCaFbCount || mode != 2 || pCaFb[s].digitCount < 3 || CallMgr_HookState() == 0 ||
      gv_CallMgr.callTimerState[s] < 0)
    return;
  CallMgr_Log("Inspect Mode ! selectedCA = %d\n", s);
  CaFb_SetCallInfo(s, kCallDialled, gv_CallMgr.dateFormat, gv_CallMgr.timeText);
  CaFb_StartCallTimer(s, false);
  CallMgr_SendUserAlertInd();
}

void CallMgr_SetDateTime(const uint8_t* p, int length) {
  Guard g(CallMgr_Lock());
  if (p == nullptr || length <= 7 || p[0] != 7) return;
  const int hour = p[2], minute = p[3], second = p[4], day = p[5], month = p[6], year = p[7];
  // A field out of range drops the element: the clock and its text stay.
  if (hour > 23 || minute > 59 || second > 59 || day < 1 || day > 31 || month < 1 || month > 12 || year > 99) {
    CallMgr_Log("display date/time out of range\n");
    return;
  }
  gv_CallMgr.dateFormat = p[1] | 0x80;
  int* c = gv_CallMgr.clock;
  c[0] = year, c[1] = month, c[2] = day, c[3] = hour, c[4] = minute, c[5] = second;
  CallMgr_BuildTimeText();
  gv_CallMgr.timeKnown = true;
  CallMgr_Log("display date/time %02d:%02d:%02d %02d/%02d/%02d\n", hour, minute, second, day, month, year);
  CallMgr_SetLookDateFormat();
  ClkTimeSetupReq m{};
  m.header.length = sizeof m;
  m.header.tx = RtkAddress(0, PID_MMI);
  m.header.rx = RtkAddress(0, PID_CLK);
  m.header.op = MOBI_CLK_TIME_DATE_SETUP_REQ;
  m.value = clk_Make(2000 + year, month, day, hour, minute);
  CallMgr_Outlet().send(kCallMgrQueueRouter, &m, sizeof m);
}

void CallMgr_BuildTimeText() {
  Guard g(CallMgr_Lock());
  uint16_t* t = gv_CallMgr.timeText;
  const int f = gv_CallMgr.dateFormat;
  const int* c = gv_CallMgr.clock;
  int hour = c[3];
  if (f & 1) {
    t[0] = static_cast<uint16_t>('0' + hour / 10 % 10);
    t[5] = t[6] = ' ';
  } else {
    const bool pm = hour >= 12;
    t[5] = pm ? 'p' : 'a';
    t[6] = 'm';
    if (hour > 11) hour -= 12;
    if (hour == 0) hour = 12;
    t[0] = hour >= 10 ? '1' : ' ';
  }
  t[1] = static_cast<uint16_t>('0' + hour % 10);
  t[2] = ':';
  TwoDigits(t + 3, c[4], false);
  t[7] = t[8] = ' ';
  int first = c[1], second = c[2], third = c[0];  // month/day/year
  if ((f & 0x0C) == 0x0C) first = c[0], second = c[1], third = c[2];
  else if (f & 0x04) first = c[2], second = c[1], third = c[0];
  TwoDigits(t + 8, first, true);
  if ((f & 0x0C) == 0x0C) t[8] = '0';
  t[10] = '/';
  TwoDigits(t + 11, second, false);
  t[13] = '/';
  TwoDigits(t + 14, third, false);
}

void CallMgr_SetLookDateFormat() {
  const int f = gv_CallMgr.dateFormat;
  const int order = (f & 0x04) == 0 ? 2 : ((f & 0x08) ? 1 : 0);
  const int twelve_hour = (f & 1) == 0 ? 1 : 0;
  gv_DateFormat = static_cast<uint8_t>(order);
  gv_TimeFormat = static_cast<uint8_t>(twelve_hour);
  CallMgr_Outlet().setLookDateFormat(twelve_hour, order);
}

void CallMgr_UpdateClock() {
  Guard g(CallMgr_Lock());
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  int* c = gv_CallMgr.clock;
  c[0] = tm.tm_year - 100, c[1] = tm.tm_mon + 1, c[2] = tm.tm_mday;
  c[3] = tm.tm_hour, c[4] = tm.tm_min, c[5] = tm.tm_sec;
  CallMgr_BuildTimeText();
}

int CallMgr_GetTopLineText(uint16_t* out) {
  Guard g(CallMgr_Lock());
  const uint16_t* d = gv_CallMgr.switchDisplay;
  auto clockText = [&] {
    std::memcpy(out, gv_CallMgr.timeText, sizeof gv_CallMgr.timeText);
    out[16] = 0;
    return 1;
  };
  const int record = LineRecord(d);
  if (record >= 0) {
    uint16_t reduced[kCols + 1];
    const int n = Reduce(d + 2, kCols - 2, reduced);
    char utf8[3 * kCols + 1];
    Utf16ToUtf8(reduced, n, utf8, sizeof utf8);
    const int shown = gv_CallMgr.displayCA >= 0 ? gv_CallMgr.displayCA : record;
    if ((CallMgr_Outlet().textWidth(utf8) > kTopLineWidth && pCaFb[shown].state != caIdle) || gv_CallMgr.fbView) {
      std::memcpy(out, reduced, (n + 1) * sizeof(uint16_t));
      return 0;
    }
    return clockText();
  }
  if (gv_CallMgr.unnamed || !(gv_CallMgr.ncaDisplay[0] == ' ' && gv_CallMgr.ncaDisplay[1] == ' ')) {
    Reduce(gv_CallMgr.ncaDisplay, kCols, out);
    return 0;
  }
  return clockText();
}

void CallMgr_ShowNcaTopLine() {
  Guard g(CallMgr_Lock());
  uint16_t reduced[kCols + 1];
  const int n = Reduce(gv_CallMgr.ncaDisplay, kCols, reduced);
  char utf8[3 * kCols + 1];
  Utf16ToUtf8(reduced, n, utf8, sizeof utf8);
  CallMgr_Log("TopLine NCA Display Buffer =%s\n", utf8);
  CallMgr_SendUserAlertInd();
}

void CallMgr_RemoveCATopLn() {
  CallMgr_Log("CallMgr_RemoveCATopLn\n");
  CallMgr_SendUserAlertInd();
}

void CallMgr_StartConfCapture() {
  Guard g(CallMgr_Lock());
  gv_CallMgr.confCapture = true;
  gv_CallMgr.confCount = 0;
  PressFeature(kFeatureConfNext);
}

void CallMgr_StartConfSeek(int entry, bool drop) {
  Guard g(CallMgr_Lock());
  gv_CallMgr.confSelected = entry;
  if (drop) gv_CallMgr.dropSeek = true, gv_CallMgr.dropSeekCount = 0;
  else gv_CallMgr.actSeek = true, gv_CallMgr.actSeekCount = 0;
  PressFeature(kFeatureConfNext);
}

int CallMgr_OKforDD() {
  Guard g(CallMgr_Lock());
  const int norm = gv_CallMgr.normalDisplay ? 1 : 0;
  const int hook = CallMgr_HookState();
  CallMgr_Log("CallMgr_OKforDD(): norm=%d, swCursor=%d, OffHook()=%d\n", norm, gv_CallMgr.switchCursor, hook);
  return (norm != 0 || gv_CallMgr.unnamed) && gv_CallMgr.switchCursor <= 2 && hook != 0;
}

void CallMgr_DialDigit(char c) {
  Guard g(CallMgr_Lock());
  const int s = gv_CallMgr.selectedCA;
  if (s >= 0 && s < kCaFbCount && gv_CallMgr.callTimerState[s] >= 0) {
    StoreDigit(s, static_cast<uint16_t>(static_cast<uint8_t>(c)));
    CallMgr_Log("CallMgr_DialDigit(), pCaFb[%d]->StoreDigit(%d)\n", s, c);
  }
  if (!CallMgr_OKforDD()) return;
  int& dc = gv_CallMgr.digitsCursor;
  if (gv_CallMgr.unnamed && dc == 0) dc = 2;
  if (dc < 0 || dc > kLast) dc = kLast;
  gv_CallMgr.switchDisplay[dc] = static_cast<uint16_t>(static_cast<uint8_t>(c));
  if (dc < kLast) ++dc;
  int record = kCaFbUnnamed;
  if (!gv_CallMgr.unnamed) {
    record = LineRecord(gv_CallMgr.switchDisplay);
    if (record < 0) return;
  }
  CallMgr_Log("record index of CA display buffer\n");
  gv_CallMgr.displayCA = record;
  CaFb_SetCallTexts(record, gv_CallMgr.switchDisplay, true);
  TopLine(record);
}
