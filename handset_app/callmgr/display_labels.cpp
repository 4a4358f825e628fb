// Button labels from the switch's programming: their places on the call
// screen's pages, the server and user labels with their files, alternate
// labels.
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/label_layout.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Applies button labels to the pCaFb records and asks for a redraw where the call screen is
// affected. Labels from the switch go through CallMgr_SetBtnLabel, which places them on pages,
// drops a user label they supersede and saves the files. ProgAltBtnLabel switches the alternate
// labels on and off and passes user labels to SaveLabel, which takes the same recursive lock
// again. A failed file write is printed and the label in memory stays.
bool OnShownPage(int index) {
  return gv_CallMgr.callScreenShown && pCaFb[index].page[gv_CallMgr.widthMode] == gv_CallMgr.currentPage;
}

}  // namespace

void CallMgr_SetBtnLabel(int index, const uint8_t* text, int length, uint8_t flags) {
  if (index < 0 || index >= kCaFbOwnButtons) return;
  Guard g(CallMgr_Lock());
  if (gv_CallMgr.unnamed) return;
  CaFb& r = pCaFb[index];
  const bool ca = (flags & kCaFbFlagCa) != 0;
  gv_CallMgr.callAppearance[index] = ca;
  // Both arrays hold one entry per width mode and start from the record's present place.
  int page[2] = {r.page[0], r.page[1]}, slot[2] = {r.slot[0], r.slot[1]};
  CallMgr_PlaceLabel(index, ca, false, page, slot);
  uint16_t old[kCaFbLabelUnits];
  std::memcpy(old, r.serverLabel, sizeof old);
  const uint8_t oldFlags = r.flags;
  CaFb_LabelBtn(index, text, length, flags, page, slot);
  // Only a real change of flags or text removes the user's own label and rewrites the files, so a
  // repeated download of the same labels leaves both alone.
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
  CallMgr_CountPages();
  if (OnShownPage(index) && !gv_CallMgr.altMode) CallMgr_SendUserAlertInd();
  // The download runs from record 0 to record 23; its first end finishes
  // a new user's logon.
  if (index == 0) {
    gv_CallMgr.labelsStarted = true;
    gv_CallMgr.labelsComplete = false;
  }
  if (index == kCaFbOwnButtons - 1) {
    // Read before the flag is set: a later change to the last record alone finds the download
    // already complete and does not log on again.
    const bool first = !gv_CallMgr.labelsComplete;
    gv_CallMgr.labelsComplete = true;
    // New labels can leave fewer pages than before, so a current page past the end goes back to
    // page 0.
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
  // An empty label removes the user label. If there was none, the file is not written.
  if (label[0] == 0) {
    if (r.userLabelPresent == 0) return 1;
    r.userLabelPresent = 0;
    std::memset(r.userLabel, 0, sizeof r.userLabel);
  } else {
    r.userLabelPresent = 1;
    std::memcpy(r.userLabel, label, sizeof r.userLabel);
    // The caller's array may be full, so the last unit is forced to zero as terminator.
    r.userLabel[kCaFbLabelMax] = 0;
  }
  if (CallMgr_WriteLabelFile(kLabelFileFbUsr, 0, false) < 0)
    std::printf("SaveLabel(): Error writing %s\n", kLabelFileFbUsr);
  return 1;
}

void ProgAltBtnLabel(int index, const uint8_t* text, int length, uint8_t flags) {
  Guard g(CallMgr_Lock());
  if (gv_CallMgr.unnamed || index < 0 || index >= kCaFbOwnButtons) return;
  // The two low bits choose: 0 sets an alternate label and enters alternate mode, 1 leaves that
  // mode and clears the alternate labels, 2 sets a user label.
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
  // CaFb_LabelAlt writes into the record itself. The new text is copied out and the old label put
  // back, so that SaveLabel makes the change together with the presence mark and the file.
  std::memcpy(old, r.userLabel, sizeof old);
  CaFb_LabelAlt(index, text, length, flags);
  uint16_t label[kCaFbLabelUnits];
  std::memcpy(label, r.userLabel, sizeof label);
  std::memcpy(r.userLabel, old, sizeof old);
  if (SaveLabel(index, label) == 0) std::printf("ProgAltBtnLabel: SaveLabel error!\n");
  if (gv_CallMgr.callScreenShown) CallMgr_SendUserAlertInd();
}
