// Button labels from the switch's programming: their places on the call
// screen's pages, the server and user labels with their files, alternate
// labels.
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Visiting order: page by page, the left column's six rows, then the right's.
template <typename F>
bool Visit(int rows, F f) {
  for (int page = 0; page * kLayoutPageRows < rows; ++page)
    for (int col = 0; col < 2; ++col)
      for (int k = 0; k < kLayoutPageRows; ++k) {
        const int row = page * kLayoutPageRows + k;
        if (row < rows && f(row, col)) return true;
      }
  return false;
}

void Remove(int table, int rows, int index) {
  for (int row = 0; row < rows; ++row)
    for (int& v : gv_CallMgr.layout[table][row])
      if (v == index) v = -1;
}

void Position(int row, int col, int* page, int* slot) {
  *page = row / kLayoutPageRows;
  *slot = col * kLayoutPageRows + row % kLayoutPageRows;
}

// Places a label from the switch: the first position empty or holding a
// record not lower. `restore` takes the first empty one.
void Place(int index, bool ca, bool restore, int page[2], int slot[2]) {
  auto takes = [&](int v) { return v == -1 || (!restore && v >= index); };
  int (*full)[2] = gv_CallMgr.layout[0];
  int (*half)[2] = gv_CallMgr.layout[1];
  int at = -1, atCol = 0;
  if (ca) {
    for (int row = 0; row < kLayoutRows && at < 0; ++row)
      if (takes(full[row][0])) at = row;
  } else {
    Visit(kLayoutRows, [&](int row, int col) {
      if (!takes(full[row][col])) return false;
      at = row, atCol = col;
      return true;
    });
  }
  if (at >= 0) {
    if (!ca && full[at][0] >= 0 && full[at][0] == full[at][1] && pCaFb[full[at][0]].flags & kCaFbFlagCa)
      full[at][1] = -1;
    Remove(0, kLayoutRows, index);
    full[at][atCol] = index;
    if (ca) full[at][1] = index;
    Position(at, atCol, &page[0], &slot[0]);
  }
  at = -1, atCol = 0;
  Visit(kLayoutHalfRows, [&](int row, int col) {
    if (!takes(half[row][col])) return false;
    at = row, atCol = col;
    return true;
  });
  if (at >= 0) {
    Remove(1, kLayoutHalfRows, index);
    half[at][atCol] = index;
    Position(at, atCol, &page[1], &slot[1]);
  }
}

int Pages(int table, int rows) {
  int last = -1;
  for (int row = 0; row < rows; ++row)
    if (gv_CallMgr.layout[table][row][0] >= 0) last = row;
  return last < 0 ? 1 : last / kLayoutPageRows + 1;
}

void CountPages() {
  gv_CallMgr.pageCount[0] = Pages(0, kLayoutRows);
  gv_CallMgr.pageCount[1] = Pages(1, kLayoutHalfRows);
}

bool OnShownPage(int index) {
  return gv_CallMgr.callScreenShown && pCaFb[index].page[gv_CallMgr.widthMode] == gv_CallMgr.currentPage;
}

}  // namespace

void CallMgr_ResetLayout() {
  Guard g(CallMgr_Lock());
  for (auto& table : gv_CallMgr.layout)
    for (auto& row : table) row[0] = row[1] = -1;
  gv_CallMgr.pageCount[0] = gv_CallMgr.pageCount[1] = 1;
}

void CallMgr_RestoreLabel(int index) {
  Guard g(CallMgr_Lock());
  if (index < 0 || index >= kCaFbCallAppearances) return;
  CaFb& r = pCaFb[index];
  gv_CallMgr.callAppearance[index] = (r.flags & kCaFbFlagCa) != 0;
  if (index >= kCaFbOwnButtons) {
    r.slot[0] = r.slot[1] = index % kLayoutPageRows + (index >= 36 ? kLayoutPageRows : 0);
    return;
  }
  Place(index, (r.flags & kCaFbFlagCa) != 0, true, r.page, r.slot);
  CountPages();
}

void CallMgr_SetBtnLabel(int index, const uint8_t* text, int length, uint8_t flags) {
  if (index < 0 || index >= kCaFbOwnButtons) return;
  Guard g(CallMgr_Lock());
  if (gv_CallMgr.unnamed) return;
  CaFb& r = pCaFb[index];
  const bool ca = (flags & kCaFbFlagCa) != 0;
  gv_CallMgr.callAppearance[index] = ca;
  int page[2] = {r.page[0], r.page[1]}, slot[2] = {r.slot[0], r.slot[1]};
  Place(index, ca, false, page, slot);
  uint16_t old[kCaFbLabelUnits];
  std::memcpy(old, r.serverLabel, sizeof old);
  const uint8_t oldFlags = r.flags;
  CaFb_LabelBtn(index, text, length, flags, page, slot);
  if (oldFlags != r.flags || std::memcmp(old, r.serverLabel, sizeof old) != 0) {
    if (r.userLabelPresent != 0) {
      r.userLabelPresent = 0;
      std::memset(r.userLabel, 0, sizeof r.userLabel);
      if (CallMgr_WriteLabelFile(kLabelFileFbUsr, 0, false) < 0)
        std::printf("SetBtnLabel: Error writing %s\n", kLabelFileFbUsr);
    }
    if (CallMgr_WriteLabelFile(kLabelFileFbAcp, 0, true) < 0)
      std::printf("SetBtnLabel: Error writing %s\n", kLabelFileFbAcp);
  }
  CountPages();
  if (OnShownPage(index) && !gv_CallMgr.altMode) CallMgr_SendUserAlertInd();
  // The download runs from record 0 to record 23; its first end finishes
  // a new user's logon.
  if (index == 0) {
    gv_CallMgr.labelsStarted = true;
    gv_CallMgr.labelsComplete = false;
  }
  if (index == kCaFbOwnButtons - 1) {
    const bool first = !gv_CallMgr.labelsComplete;
    gv_CallMgr.labelsComplete = true;
    if (gv_CallMgr.currentPage >= gv_CallMgr.pageCount[gv_CallMgr.widthMode]) {
      gv_CallMgr.currentPage = 0;
      if (gv_CallMgr.callScreenShown) CallMgr_SendUserAlertInd();
    }
    CallMgr_SendSwitchInfoReq("CallMgr_SetBtnLabel");
    if (first && gv_CallMgr.logonPending) CallMgr_LogOn(0);
  }
}

void SetFkeuLabel(int, const uint8_t*, int, uint8_t) {}

int SaveLabel(int index, const uint16_t* label) {
  Guard g(CallMgr_Lock());
  if (index < 0 || index >= kCaFbOwnButtons || label == nullptr) return 0;
  CaFb& r = pCaFb[index];
  if (label[0] == 0) {
    if (r.userLabelPresent == 0) return 1;
    r.userLabelPresent = 0;
    std::memset(r.userLabel, 0, sizeof r.userLabel);
  } else {
    r.userLabelPresent = 1;
    std::memcpy(r.userLabel, label, sizeof r.userLabel);
    r.userLabel[kCaFbLabelMax] = 0;
  }
  if (CallMgr_WriteLabelFile(kLabelFileFbUsr, 0, false) < 0)
    std::printf("SaveLabel(): Error writing %s\n", kLabelFileFbUsr);
  return 1;
}

void ProgAltBtnLabel(int index, const uint8_t* text, int length, uint8_t flags) {
  Guard g(CallMgr_Lock());
  if (gv_CallMgr.unnamed || index < 0 || index >= kCaFbOwnButtons) return;
  const int mode = flags & 0x03;
  if (mode == 0 || mode == 1) {
    if (index >= kLayoutHalfRows) return;
    if (mode == 0) {
      gv_CallMgr.altMode = true;
      CaFb_LabelAlt(index, text, length, static_cast<uint8_t>(flags & ~kCaFbFlagAlt));
      gv_CallMgr.widthMode = 1;
      if (gv_CallMgr.callScreenShown) {
        CallMgr_SendUserAlertInd();
        if (index == kLayoutHalfRows - 1) gv_CallMgr.currentPage = 0;
      }
    } else {
      gv_CallMgr.altMode = false;
      gv_CallMgr.widthMode = 0;
      for (int i = 0; i < kLayoutHalfRows; ++i) std::memset(pCaFb[i].altLabel, 0, sizeof pCaFb[i].altLabel);
      if (gv_CallMgr.callScreenShown) CallMgr_SendUserAlertInd();
    }
    return;
  }
  // Mode 3 names an expansion button, which this handset has not.
  if (mode == 3) {
    std::printf("ProgAltBtnLabel: SaveLabel error!\n");
    return;
  }
  CaFb& r = pCaFb[index];
  uint16_t old[kCaFbLabelUnits];
  std::memcpy(old, r.userLabel, sizeof old);
  CaFb_LabelAlt(index, text, length, flags);
  uint16_t label[kCaFbLabelUnits];
  std::memcpy(label, r.userLabel, sizeof label);
  std::memcpy(r.userLabel, old, sizeof old);
  if (SaveLabel(index, label) == 0) std::printf("ProgAltBtnLabel: SaveLabel error!\n");
  if (gv_CallMgr.callScreenShown) CallMgr_SendUserAlertInd();
}
