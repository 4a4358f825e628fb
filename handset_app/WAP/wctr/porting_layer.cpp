/*
 * Builds the browser kit's table of porting calls and puts it into service. Each service module
 * writes its own entries into the table, and the entries for settings objects and the network
 * process are then set directly. Installing opens the record store first, then hands over the
 * filled table, and connects the settings objects last.
 */
#include "handset_app/WAP/wctr/porting_layer.h"

#include "handset_app/WAP/wctr/client_id.h"
#include "handset_app/WAP/wctr/config_objects.h"
#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/WAP/wctr/name_lookup.h"
#include "handset_app/WAP/wctr/plugins.h"
#include "handset_app/WAP/wctr/record_store.h"
#include "handset_app/WAP/wctr/small_calls.h"
#include "handset_app/WAP/wctr/sockets.h"
#include "handset_app/WAP/wctr/support.h"
#include "handset_app/WAP/wctr/text_services.h"
#include "handset_app/WAP/wctr/wait_indication.h"
#include "handset_app/WAP/wctr/ui_input_modes.h"
#include "handset_app/WAP/wctr/ui_keys.h"
#include "handset_app/WAP/wctr/ui_predictive.h"
#include "handset_app/WAP/wctr/ui_resources.h"
#include "handset_app/WAP/wctr/wnet_process.h"
#include "handset_app/WAP/wctr/wui_draw.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/net/settings_objects.h"

namespace {

// The network process's bearer list in the kit's form.
const DevBearerEntry* Bearers(int16_t* count) {
  // Static because the caller gets a pointer to it: the table stays valid after the return, but
  // the next call overwrites it. At most 8 bearers are passed on, and a null list or a negative
  // count becomes an empty one.
  static DevBearerEntry table[8];
  int16_t n = 0;
  const WnetKitBearer* bearers = wnt_DevGetBearers(&n);
  if (bearers == nullptr || n < 0) n = 0;
  if (n > 8) n = 8;
  for (int16_t i = 0; i < n; ++i) table[i] = DevBearerEntry{bearers[i].name, bearers[i].code, bearers[i].address_type};
  if (count != nullptr) *count = n;
  return table;
}

}  // namespace

// Entries are plainly assigned, so if two modules set the same one, the later call wins.
void wctr_FillDevOps(BrowserDevOps* ops) {
  wctr_RecordStoreFill(ops);
  wctr_TextServicesFill(ops);
  wctr_KitDriveFill(ops);
  wctr_SmallCallsFill(ops);
  wctr_NameLookupFill(ops);
  wctr_SocketsFill(ops);
  wctr_ClientIdFill(ops);
  wctr_WuiFill(ops);
  wctr_WaitNotifyFill(ops);
  wctr_PluginsFill(ops);
  wctr_ResourcesFill(ops);
  wctr_KeysFill(ops);
  wctr_InputModesFill(ops);
  wctr_PredictiveFill(ops);
  ops->DevReadObject = wctr_DevReadObject;
  ops->DevWriteObject = wctr_DevWriteObject;
  ops->DevRunRegisteredCallbacks = wctr_CommitObjects;
  ops->DevRevertObjects = wctr_DevRevertObjects;
  ops->DevGetObjectHeader = wctr_DevGetObjectHeader;
  ops->DevGetBearers = Bearers;
  ops->DevGetProxySecurityMode = wnt_DevGetProxySecurityMode;
  ops->DevNapTxnStarted = wnt_DevNapTxnStarted;
  ops->DevNapTxnEnded = wnt_DevNapTxnEnded;
}

int wctr_InstallPortingLayer() {
  // Opened before the table is installed, so the kit finds a usable store at its first call. A
  // failure is returned to the caller but does not stop the installation.
  int result = wctr_RecordStoreOpen(kRecordStoreFile);
  BrowserDevOps ops;
  wctr_FillDevOps(&ops);
  browser_InstallDevOps(ops);
  // Device management reaches the settings objects.
  SettingsObjectsInstall();
  return result;
}
