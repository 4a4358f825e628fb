/*
 * Keeps one softkey's position, text, command and enabled flag, and turns them into the record the
 * device draws. Softkey_Reset or Softkey_Set has to fill a softkey before Enable, Disable or Draw
 * read it. Softkey_New does the reset itself, and Softkey_Delete gives the memory back.
 */
#include "libtessan/Sms/tsnsmslib/display/softkey.h"

#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

EngineResult Softkey_New(Softkey** softkey) {
  *softkey = static_cast<Softkey*>(MemMgr_Allocate(sizeof(Softkey)));
  if (*softkey == nullptr) return kEngineOutOfMemory;
  return Softkey_Reset(*softkey);
}

void Softkey_Delete(Softkey* softkey) { MemMgr_Deallocate(softkey); }

EngineResult Softkey_Reset(Softkey* softkey) {
  *softkey = Softkey{kSoftkeyNone, kSoftkeyNoText, 0, 0};
  return kEngineOk;
}

EngineResult Softkey_Set(Softkey* softkey, uint32_t position, uint32_t text, uint32_t command) {
  *softkey = Softkey{position, text, command, 1};
  return kEngineOk;
}

void Softkey_Enable(Softkey* softkey) {
  if (softkey->position == kSoftkeyNone) {
    softkey->enabled = 0;
  } else if (softkey->position <= kSoftkeyRight) {
    // A softkey without a command stays disabled here, while Softkey_Set enables it whatever the
    // command is.
    softkey->enabled = softkey->command != 0 ? 1 : 0;
  }
}

void Softkey_Disable(Softkey* softkey) {
  if (softkey->position <= kSoftkeyRight) softkey->enabled = 0;
}

EngineResult Softkey_Draw(const Softkey* softkey) {
  if (softkey->position < kSoftkeyLeft || softkey->position > kSoftkeyRight) return kEngineOk;
  const TsnDeviceOps& device = tsn_DeviceOps();
  const bool middle = softkey->position == kSoftkeyMiddle;
  DeviceSoftkeyRecord record{};
  record.layout[0] = middle ? 16 : 0;
  record.layout[1] = 16;
  record.zero = 0;
  record.middle = middle ? 1 : 0;
  record.zeroByte = 0;
  record.minusOne = -1;
  record.text = device.DeviceGetResourceString(static_cast<int>(softkey->text));
  record.style = middle ? 0 : 2;
  record.middleStyle = middle ? 2 : 0;
  // The device counts from 0: left 1 becomes 0, middle 2 becomes 1 and right 3 becomes 2.
  record.index = static_cast<int32_t>(softkey->position - kSoftkeyLeft);
  device.DeviceSetSoftKeyState(&record, softkey->enabled);
  device.DeviceDrawSoftKey(&record);
  return kEngineOk;
}
