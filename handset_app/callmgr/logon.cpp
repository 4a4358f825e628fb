// Logon and logoff: a new user's labels removed, a returning user's kept,
// unnamed registration with its one appearance, and the full reset of
// logoff with the stored labels loaded again.
#include <cstdio>
#include <cstring>

#include "handset_app/callsettings/h323_items.h"
#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_log.h"
#include "handset_app/callmgr/list_nav.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "platform/fs/root_fs.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr uint16_t kLastExtensionBlock = eep::block::HEE_OWNNUMBER1;
constexpr int kLastExtensionBytes = 96;

// The current profile's extension, at most 14 characters.
std::string CurrentExtension() {
  const uint8_t* p = hfd2_30ReadBlockNameInRamImage(
      static_cast<BlockName>(h323set::kProfileBlock + h323set::CurrentProfileIndex()));
  if (p == nullptr) return {};
  const char* e = reinterpret_cast<const char*>(p + h323set::kExtensionAt);
  return std::string(e, strnlen(e, h323set::kExtensionSize));
}

std::string LastExtension() {
  const uint8_t* p = hfd2_30ReadBlockNameInRamImage(kLastExtensionBlock);
  if (p == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), kLastExtensionBytes));
}

void StoreLastExtension(const std::string& ext) {
  uint8_t block[kLastExtensionBytes] = {};
  std::memcpy(block, ext.data(), ext.size() < kLastExtensionBytes - 1 ? ext.size() : kLastExtensionBytes - 1);
  hfd2_31SaveBlockNameInRamImage(kLastExtensionBlock, block);
}

void Remove(const char* path) {
  if (plat::fs::Unlink(path) != 0) std::printf("LogOn(): Error removing %s\n", path);
}

void ClearLabels(int first) {
  for (int i = first; i < first + kCaFbOwnButtons; ++i) {
    CaFb& r = pCaFb[i];
    std::memset(r.userLabel, 0, sizeof r.userLabel);
    std::memset(r.serverLabel, 0, sizeof r.serverLabel);
    std::memset(r.altLabel, 0, sizeof r.altLabel);
    r.userLabelPresent = 0;
    r.flags = 0;
    gv_CallMgr.callAppearance[i] = false;
  }
}

void ReloadLabels() {
  struct File {
    const char* path;
    int first;
    bool server;
  } const files[] = {{kLabelFileFbAcp, 0, true},
                     {kLabelFileEuAcp, kCaFbOwnButtons, true},
                     {kLabelFileFbUsr, 0, false},
                     {kLabelFileEuUsr, kCaFbOwnButtons, false}};
  for (const File& f : files) {
    if (CallMgr_ReadLabelFile(f.path, f.first, f.server) == 0) continue;
    std::printf("LogOff(): Error opening %s\n", f.path);
    if (f.server && CallMgr_WriteLabelFile(f.path, f.first, true) < 0) std::printf("LogOff(): Error writing %s\n", f.path);
  }
}

}  // namespace

void CallMgr_MarkNewUser() {
  Guard g(CallMgr_Lock());
  gv_CallMgr.logonPending = true;
}

void CallMgr_MarkSameUser() {
  Guard g(CallMgr_Lock());
  gv_CallMgr.sameUser = true;
}

void CallMgr_SetLabelsLoaded() {
  Guard g(CallMgr_Lock());
  gv_CallMgr.labelsComplete = true;
}

int CallMgr_IsUnnamedRegi() {
  Guard g(CallMgr_Lock());
  return gv_CallMgr.unnamed ? 1 : 0;
}

void CallMgr_EnterUnnamedRegi() {
  Guard g(CallMgr_Lock());
  gv_CallMgr.unnamed = true;
  gv_CallMgr.logonPending = gv_CallMgr.sameUser = false;
  gv_CallMgr.altMode = false;
  CallMgr_SetIndicator(kIndicatorUnnamed, 1);
}

void CallMgr_LeaveUnnamedRegi() {
  Guard g(CallMgr_Lock());
  gv_CallMgr.unnamed = gv_CallMgr.logonPending = gv_CallMgr.sameUser = false;
  gv_CallMgr.labelsStarted = gv_CallMgr.labelsComplete = false;
  gv_CallMgr.callTimerState[kCaFbUnnamed] = gv_CallMgr.holdTimerState[kCaFbUnnamed] = 0;
  CaFb_ClearRecord(kCaFbUnnamed);
  for (uint16_t& u : gv_CallMgr.timeText) u = ' ';
  gv_CallMgr.dateFormat = 0;
  std::memset(gv_CallMgr.clock, 0, sizeof gv_CallMgr.clock);
  gv_CallMgr.toplineCT = gv_CallMgr.selectedCA = gv_CallMgr.toplineCA = gv_CallMgr.displayCA = -1;
  gv_CallMgr.mwLamp = 0;
  gv_CallMgr.currentPage = 0;
  gv_CallMgr.normalDisplay = true;
  gv_CallMgr.switchCursor = 0;
  std::printf("Led msg (Message OFF)\nRinger Switch Off\nVisual ringing OFF\n");
  CallMgr_SetIndicator(kIndicatorUnnamed, 0);
}

void CallMgr_LogOn(int) {
  Guard g(CallMgr_Lock());
  if (gv_CallMgr.logonPending) {
    if (gv_CallMgr.labelsStarted) {
      if (!gv_CallMgr.labelsComplete) return;
      gv_CallMgr.logonPending = false;
      if (gv_CallMgr.labelUpload == 0) CallMgr_ClearUserLabels();
      return;
    }
    const std::string current = CurrentExtension();
    if (current == LastExtension()) return;
    StoreLastExtension(current);
    std::printf("CCallMgr: Removing USR & ACP FLASH FILES\n");
    Remove(kLabelFileFbUsr);
    Remove(kLabelFileFbAcp);
    ClearLabels(0);
    Remove(kLabelFileEuUsr);
    Remove(kLabelFileEuAcp);
    ClearLabels(kCaFbOwnButtons);
    return;
  }
  if (gv_CallMgr.sameUser) {
    std::printf("CallMgr_LogOn(): OLD USER LOGIN\n");
    gv_CallMgr.sameUser = false;
  }
}

void CallMgr_ClearUserLabels() {
  Guard g(CallMgr_Lock());
  for (int group = 0; group < 2; ++group) {
    bool any = false;
    for (int i = group * kCaFbOwnButtons; i < (group + 1) * kCaFbOwnButtons; ++i) {
      if (pCaFb[i].userLabelPresent == 0) continue;
      any = true;
      pCaFb[i].userLabelPresent = 0;
      std::memset(pCaFb[i].userLabel, 0, sizeof pCaFb[i].userLabel);
    }
    const char* path = group == 0 ? kLabelFileFbUsr : kLabelFileEuUsr;
    if (any && CallMgr_WriteLabelFile(path, group * kCaFbOwnButtons, false) < 0)
      std::printf("ClearFBusr(): Error writing %s\n", path);
  }
}

void LogOff() {
  Guard g(CallMgr_Lock());
  std::printf("Ringer Switch Off\nVisual ringing OFF\n");
  for (int ind : {kIndicatorUnnamed, 36, kIndicatorFeature335, kIndicatorFeature, kIndicatorMissed})
    CallMgr_SetIndicator(ind, 0);
  const int labelUpload = 0;
  CallMgr_ResetState();
  gv_CallMgr.labelUpload = labelUpload;
  ReloadLabels();
  CallMgr_PrintCounts();
  std::printf("CallMgr_BlankAllTopLine() - clear top line ...\n");
}
