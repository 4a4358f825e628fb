// The parameter items over the settings RAM image: the functions the
// program exports to libmerrow and the settings task's SIP stack tables.
// Each call reads or rewrites its block under the settings image's lock, so
// neither the library's threads nor the tasks sharing its blocks lose each
// other's writes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "handset_app/callsettings/h323_items.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/hw/devinfo.h"

namespace h323set {

namespace {

uint8_t* RamRead(BlockName id, uint16_t* size) {
  uint16_t offset = 0;
  if (!eep::LocateBlock(id, &offset, size)) return nullptr;
  return hfd2_30ReadBlockNameInRamImage(id);
}

bool RamSave(BlockName id, uint8_t* data) { return hfd2_31SaveBlockNameInRamImage(id, data) != nullptr; }

// The library's threads may ask before the flash writer has loaded the
// settings at start.
constexpr int kLoadWaitMs = 30000;
void AwaitSettings() { hfd_WaitRamImageLoaded(kLoadWaitMs); }

void SoftwareVersion(char* out, size_t size) {
  char version[DEVINFO_VALUE_SIZE];
  devinfo_GetVersionString(version, 2);
  std::snprintf(out, size, "%s", version);
}

}  // namespace

const BlockAccess& RamImageBlocks() {
  static const BlockAccess access{&RamRead, &RamSave, &SoftwareVersion};
  return access;
}

}  // namespace h323set


extern "C" {

int read_orvex_h323_db(uint8_t item, char* text, uint32_t* value32, uint16_t* value16) {
  h323set::AwaitSettings();
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
  return h323set::ReadItem(h323set::RamImageBlocks(), h323set::CurrentProfileIndex(), item, text, value32,
                           value16);
}

int write_orvex_h323_db(uint8_t item, const char* text, uint32_t value32, uint16_t value16) {
  h323set::AwaitSettings();
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
  return h323set::WriteItem(h323set::RamImageBlocks(), h323set::CurrentProfileIndex(), item, text, value32,
                            value16);
}

int read_h323_param_str(uint8_t table, uint8_t entry, char* buffer) {
  h323set::AwaitSettings();
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
  return h323set::ReadParamStr(h323set::RamImageBlocks(), table, entry, buffer);
}

int set1_ReadSipStackValue(uint8_t kind, uint8_t entry, int32_t* value) {
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
  if (kind > 2 || entry >= kH323ParamEntryCount || value == nullptr) return 0;
  const BlockName block = kind == 0   ? h323set::kTimerTableBlock
                          : kind == 1 ? h323set::kJitterTableBlock
                                      : h323set::kParamTableBlock;
  char text[kH323ParamEntrySize + 1] = {};
  if (!h323set::ReadEntry(h323set::RamImageBlocks(), block, entry, text)) return 0;
  *value = static_cast<int32_t>(std::atoi(text));
  return 1;
}

void set1_WriteSipStackTimerJitter(uint8_t kind, uint8_t entry, int value) {
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
  if (kind > 1) return;
  char text[32];
  std::snprintf(text, sizeof text, "%d", value);
  if (std::strlen(text) > static_cast<size_t>(kH323ParamEntrySize)) {
    std::printf(kind == 0 ? "[ERROR] input timer value is too long\n " : "[ERROR] input jitter value is too long\n ");
    return;
  }
  const BlockName block = kind == 0 ? h323set::kTimerTableBlock : h323set::kJitterTableBlock;
  if (!h323set::WriteEntry(h323set::RamImageBlocks(), block, entry, text)) return;
  std::printf(kind == 0 ? "[TIMER %d] : %s\n" : "[JITTER %d] : %s\n", entry, text);
}

void set1_WriteSipStackParam(uint8_t table, uint8_t entry, const char* text) {
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
  if (table >= kH323ParamTableCount || text == nullptr) return;
  if (strnlen(text, kH323ParamEntrySize + 1) > static_cast<size_t>(kH323ParamEntrySize)) {
    std::printf("[ERROR] input param value is too long\n ");
    return;
  }
  if (!h323set::WriteParamStr(h323set::RamImageBlocks(), table, entry, text)) return;
  char shown[kH323ParamEntrySize + 1] = {};
  std::memcpy(shown, text, strnlen(text, kH323ParamEntrySize));
  std::printf("[PARAM%d %d] : %s\n", table + 1, entry, shown);
}

}  // extern "C"
