// List navigation, record queries, auto-scroll and indicator priority.
#include "handset_app/callmgr/list_nav.h"

#include <cstdio>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

bool IsCaRecord(int i) { return i >= 0 && i < kCaFbOwnButtons && (pCaFb[i].flags & kCaFbFlagCa) != 0; }
bool IsConfiguredFbRecord(int i) {
  return i >= 0 && i < kCaFbOwnButtons && (pCaFb[i].flags & kCaFbFlagCa) == 0 && pCaFb[i].serverLabel[0] != 0;
}
bool InView(int view, int i) { return view != 0 ? IsConfiguredFbRecord(i) : IsCaRecord(i); }

int& Top() { return gv_CallMgr.fbView ? gv_CallMgr.topIndexFb : gv_CallMgr.topIndex; }
int& Line() { return gv_CallMgr.fbView ? gv_CallMgr.highlightLineFb : gv_CallMgr.highlightLine; }

void LogScroll() {
  std::printf("MenuId=%d, ScrollDspIndex=%d, MenuIdFB=%d, ScrollDspIndexFB=%d\n", gv_CallMgr.topIndex,
              gv_CallMgr.highlightLine, gv_CallMgr.topIndexFb, gv_CallMgr.highlightLineFb);
}

int ListIndex(int indicator) {
  for (int k = 0; k < kIndicatorListSize; ++k)
    if (kIndicatorList[k] == indicator) return k;
  return -1;
}

}  // namespace

void CallMgr_GetScrollPos(int* view, int* top, int* line) {
  Guard g(CallMgr_Lock());
  if (view != nullptr) *view = gv_CallMgr.fbView ? 1 : 0;
  if (top != nullptr) *top = Top();
  if (line != nullptr) *line = Line();
}

int CallMgr_ViewCount(int view) {
  Guard g(CallMgr_Lock());
  int n = 0;
  for (int i = 0; i < kCaFbOwnButtons; ++i) n += InView(view, i) ? 1 : 0;
  return n;
}

void CallMgr_ScrollDown() {
  Guard g(CallMgr_Lock());
  if (gv_CallMgr.unnamed) return;
  const int count = CallMgr_ViewCount(gv_CallMgr.fbView ? 1 : 0);
  int& top = Top();
  int& line = Line();
  if (++line > kListLines - 1) {
    ++top;
    line = kListLines - 1;
  }
  if (top + line >= count) top = line = 0;
  LogScroll();
}

void CallMgr_ScrollUp() {
  Guard g(CallMgr_Lock());
  if (gv_CallMgr.unnamed) return;
  const int count = CallMgr_ViewCount(gv_CallMgr.fbView ? 1 : 0);
  int& top = Top();
  int& line = Line();
  if (line > 0) {
    --line;
  } else if (top > 0) {
    --top;
  } else if (count >= kListLines) {
    top = count - kListLines;
    line = kListLines - 1;
  } else {
    line = count - 1;
  }
  LogScroll();
  if (line < 0) line = 0;
}

void CallMgr_ToggleFbView() {
  Guard g(CallMgr_Lock());
  if (!gv_CallMgr.unnamed) gv_CallMgr.fbView = !gv_CallMgr.fbView;
}

int CallMgr_IsFbView() {
  Guard g(CallMgr_Lock());
  return gv_CallMgr.fbView ? 1 : 0;
}

void CallMgr_SetFbView(int flag) {
  Guard g(CallMgr_Lock());
  gv_CallMgr.fbView = flag != 0;
}

int CallMgr_GetNthAppearance(int view, int n) {
  Guard g(CallMgr_Lock());
  if (gv_CallMgr.unnamed) return kCaFbUnnamed;
  int last = 0, k = 0;
  for (int i = 0; i < kCaFbOwnButtons; ++i) {
    if (!InView(view, i)) continue;
    if (k++ == n) return i;
    last = i;
  }
  return last;
}

void CallMgr_SetCaCount(int count) {
  Guard g(CallMgr_Lock());
  gv_CallMgr.caCount = count;
}

namespace {
int FindCa(int state) {
  Guard g(CallMgr_Lock());
  for (int i = 0; i < gv_CallMgr.caCount && i < kCaFbCount; ++i)
    if ((pCaFb[i].flags & kCaFbFlagCa) != 0 && pCaFb[i].state == state) return i;
  return -1;
}
}  // namespace

int CaFb_FindIdleCa() { return FindCa(caIdle); }
int CaFb_FindActiveCa() { return FindCa(caActive); }

int CallMgr_IsConfiguredFb(int index) {
  Guard g(CallMgr_Lock());
  return IsConfiguredFbRecord(index) ? 1 : 0;
}

int CallMgr_IsNonPrimary(int index) {
  Guard g(CallMgr_Lock());
  return index >= 0 && index < kCaFbCount && (pCaFb[index].flags & kCaFbFlagNonPrimary) != 0 ? 1 : 0;
}

int CallMgr_OthersCallState(int index) {
  Guard g(CallMgr_Lock());
  if (gv_CallMgr.unnamed) return pCaFb[kCaFbUnnamed].state != caIdle ? -1 : 0;
  int result = 0;
  for (int i = 0; i < kCaFbOwnButtons; ++i) {
    if (i == index || !IsCaRecord(i) || pCaFb[i].state == caIdle) continue;
    const int s = pCaFb[i].state;
    const int u = pCaFb[i].subState;
    if ((s == caHeld || s == caActive) && (u == subTrsf || u == subConf)) return u;
    if (s == caSftHld && u == subInConf) return subConf;
    if (s == caSftHld && (u == subTrsf || u == subConf)) return u;
    if (s == caHeld || s == caActive || s == caSftHld) result = 3;
  }
  return result;
}

void CallMgr_AutoScroll(int index) {
  Guard g(CallMgr_Lock());
  if (!IsCaRecord(index)) return;
  int p = index;
  for (int i = 0; i < index; ++i) p -= IsCaRecord(i) ? 0 : 1;
  int& top = gv_CallMgr.topIndex;
  int& line = gv_CallMgr.highlightLine;
  const int current = top + line;
  if (p == current) return;
  std::printf("======[CallMgr_AutoScroll] ndx = %d, menuId = %d, ScrollDspIndex = %d\n", index, top, line);
  const bool visible = p >= top && p < top + kListLines;
  if (p < current) {
    if (!visible) {
      top = p;
      line = 0;
    } else {
      line = p - top;
    }
  } else if (!visible) {
    top = p - (kListLines - 1);
    line = kListLines - 1;
  } else {
    line = p - top;
  }
}

void CallMgr_HighlightOnRinging(int index) {
  Guard g(CallMgr_Lock());
  if (CallMgr_Outlet().settingWord(0x2301, 10) != 0) return;
  for (int i = 0; i < kCaFbOwnButtons; ++i) {
    if (i == index || !IsCaRecord(i)) continue;
    if (pCaFb[i].state == caRinging || pCaFb[i].state == caSftHld) return;
  }
  std::printf("[CallMgr_HighlightOnRinging] Start AutoScroll index = %d\n", index);
  CallMgr_AutoScroll(index);
}

void CallMgr_SetIndicator(int indicator, int on) {
  Guard g(CallMgr_Lock());
  const CallMgrOutlet& o = CallMgr_Outlet();
  const int k = ListIndex(indicator);
  if (on != 0) {
    if (k >= 0) gv_CallMgr.indicatorOn[k] = true;
    for (int j = 0; j < kIndicatorListSize; ++j)
      if (kIndicatorList[j] != indicator) o.setIndicator(kIndicatorList[j], 0);
    o.setIndicator(indicator, 1);
    return;
  }
  if (k >= 0) gv_CallMgr.indicatorOn[k] = false;
  o.setIndicator(indicator, 0);
  for (int j = 0; j < kIndicatorListSize; ++j) {
    if (gv_CallMgr.indicatorOn[j]) {
      o.setIndicator(kIndicatorList[j], 1);
      break;
    }
  }
}
