// The call module's conference details: the switch's list of the
// conference's parties captured line by line, one shown at a time, and
// the drop or the act on the party shown.
#include "handset_app/mmiapps/call_module.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/list_nav.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/ids/message_ids.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr uint8_t kKeyUp = 4, kKeyDown = 5;
constexpr uint8_t kCalKeyRightSoft = 9;
constexpr uint8_t kLineFont = 4;

// The details are on the screen (from the capture's start to the call
// screen's next drawing or the hang-up).
std::atomic<bool> g_shown{false};

// The captured line shown, as UTF-8 with runs of spaces reduced.
void LineText(int entry, char* out, size_t size) {
  uint16_t units[kCaFbLineUnits + 1] = {};
  int k = 0;
  for (int i = 0; i < kCaFbLineUnits && gv_CallMgr.confLines[entry][i] != 0; ++i) {
    const uint16_t u = gv_CallMgr.confLines[entry][i];
    if (u == ' ' && (k == 0 || units[k - 1] == ' ')) continue;
    units[k++] = u;
  }
  while (k > 0 && units[k - 1] == ' ') --k;
  units[k] = 0;
  if (size < 3 * kCaFbLineUnits + 1) {
    out[0] = '\0';
    return;
  }
  out[UCS2toUTF8(units, k, reinterpret_cast<uint8_t*>(out))] = '\0';
}

void Draw(const char* text) {
  lk4_10WriteWindow1(fx_pos, fy_pos, f_width, f_height, kLineFont, text, static_cast<uint16_t>(std::strlen(text)),
                     kLkWinCentre, 1, 0, 0);
}

}  // namespace

bool cal_ConfKeyOpens() {
  if (p_mes.key_code != kCalKeyRightSoft) return false;
  Guard g(CallMgr_Lock());
  const int s = gv_CallMgr.selectedCA;
  return s >= 0 && s < kCaFbCount && pCaFb[s].state == caActive && pCaFb[s].subState == subInConf;
}

void cal_ConfStartCapture() {
  Guard g(CallMgr_Lock());
  // The call screen gives way: no time balloon or redraw over the details.
  gv_CallMgr.callScreenShown = false;
  lk_StopMmiTimer(MMI_DISP_TIMER);  // the call screen's moving texts
  g_shown = true;
  gv_CallMgr.confSelected = 0;
  CallMgr_StartConfCapture();
}

bool cal_ConfShown() { return g_shown.load(); }
void cal_ConfLeave() { g_shown = false; }

void cal_ConfCancel() {
  Guard g(CallMgr_Lock());
  gv_CallMgr.confCapture = false;
}

bool cal_ConfHasLines() {
  Guard g(CallMgr_Lock());
  return !gv_CallMgr.confCapture && gv_CallMgr.confCount > 0;
}

bool cal_ConfStepKey() { return p_mes.key_code == kKeyUp || p_mes.key_code == kKeyDown; }

void cal_ConfStep() {
  Guard g(CallMgr_Lock());
  const int n = gv_CallMgr.confCount;
  if (n <= 0) return;
  int& s = gv_CallMgr.confSelected;
  s = p_mes.key_code == kKeyUp ? (s + n - 1) % n : (s + 1) % n;
}

void cal_ConfDrawLine() {
  char text[3 * kCaFbLineUnits + 1];
  {
    Guard g(CallMgr_Lock());
    const int s = gv_CallMgr.confSelected;
    if (s < 0 || s >= gv_CallMgr.confCount || s >= kConfLinesMax) return;
    LineText(s, text, sizeof text);
  }
  Draw(text);
}

void cal_ConfDrawPosition() {
  char text[24];
  {
    Guard g(CallMgr_Lock());
    if (gv_CallMgr.confCount <= 0) return;
    std::snprintf(text, sizeof text, "%d/%d", gv_CallMgr.confSelected + 1, gv_CallMgr.confCount);
  }
  Draw(text);
}

void cal_ConfAct(bool drop) {
  Guard g(CallMgr_Lock());
  const int s = gv_CallMgr.confSelected;
  if (s < 0 || s >= gv_CallMgr.confCount) return;
  CallMgr_StartConfSeek(s, drop);
  if (!drop) return;
  // One party fewer; with at most one left the conference is a call again.
  --gv_CallMgr.confCount;
  const int a = gv_CallMgr.selectedCA;
  if (gv_CallMgr.confCount <= 1 && a >= 0 && a < kCaFbCount && pCaFb[a].state == caActive)
    pCaFb[a].subState = subNorm;
}
