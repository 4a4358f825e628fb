#include "handset_app/WAP/wctr/porting_layer.h"

#include "handset_app/WAP/wctr/client_id.h"
#include "handset_app/WAP/wctr/config_objects.h"
#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/WAP/wctr/name_lookup.h"
#include "handset_app/WAP/wctr/record_store.h"
#include "handset_app/WAP/wctr/small_calls.h"
#include "handset_app/WAP/wctr/sockets.h"
#include "handset_app/WAP/wctr/text_services.h"
#include "handset_app/WAP/wctr/wnet_process.h"
#include "handset_app/browser/core/dev_ops.h"

void wctr_FillDevOps(BrowserDevOps* ops) {
  wctr_RecordStoreFill(ops);
  wctr_TextServicesFill(ops);
  wctr_KitDriveFill(ops);
  wctr_SmallCallsFill(ops);
  wctr_NameLookupFill(ops);
  wctr_SocketsFill(ops);
  wctr_ClientIdFill(ops);
  ops->DevReadObject = wctr_DevReadObject;
  ops->DevWriteObject = wctr_DevWriteObject;
  ops->DevRunRegisteredCallbacks = wctr_CommitObjects;
  ops->DevNapTxnStarted = wnt_DevNapTxnStarted;
  ops->DevNapTxnEnded = wnt_DevNapTxnEnded;
}

int wctr_InstallPortingLayer() {
  int result = wctr_RecordStoreOpen(kRecordStoreFile);
  BrowserDevOps ops;
  wctr_FillDevOps(&ops);
  browser_InstallDevOps(ops);
  return result;
}
