#include "libtessan/mmsctr/srce/settings/mms4eep.h"

#include <mutex>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"

namespace {

constexpr uint8_t kTraceId = 42;

struct Place {
  uint16_t block;
  uint8_t byte;
};

// By id, from 1.
constexpr Place kPlaces[kMmsEepLast] = {
    {eep::block::HEE_MMS_MESSAGE_ALERT, 0},   {eep::block::HEE_MMS_MESSAGE_ALERT, 1},
    {eep::block::HEE_MMS_MESSAGE_ALERT, 2},   {eep::block::HEE_MMS_SEND_SETTING, 0},
    {eep::block::HEE_MMS_SEND_SETTING, 1},    {eep::block::HEE_MMS_SEND_SETTING, 2},
    {eep::block::HEE_MMS_SEND_SETTING, 3},    {eep::block::HEE_MMS_SEND_SETTING, 4},
    {eep::block::HEE_MMS_SEND_SETTING, 5},    {eep::block::HEE_MMS_SEND_SETTING, 6},
    {eep::block::HEE_MMS_RECEIVE_SETTING, 0}, {eep::block::HEE_MMS_RECEIVE_SETTING, 1},
    {eep::block::HEE_MMS_RECEIVE_SETTING, 2}, {eep::block::HEE_MMS_RECEIVE_SETTING, 3},
    {eep::block::HEE_MMS_CURRENT_SERVER, 0},
};

// The byte every read hands out.
uint8_t g_value = 0;

void TraceBadId() { tra1_3trace(kTraceId, ">>>>>>> EEP ID is not one of Multimedia Messaging Service"); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool mms4_SettingPlace(uint8_t id, uint16_t* block, uint8_t* byte) {
  if (id < kMmsEepFirst || id > kMmsEepLast) return false;
  if (block != nullptr) *block = kPlaces[id - 1].block;
  if (byte != nullptr) *byte = kPlaces[id - 1].byte;
  return true;
}

uint8_t* mms4_0read_eeprom(uint8_t id) {
  uint16_t block = 0;
  uint8_t byte = 0;
  if (!mms4_SettingPlace(id, &block, &byte)) {
    TraceBadId();
    g_value = 0;
    return &g_value;
  }
  std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  g_value = b != nullptr ? b[byte] : 0;
  return &g_value;
}

uint8_t* mms4_1write_eeprom(uint8_t id, const uint8_t* value) {
  uint16_t block = 0;
  uint8_t byte = 0;
  if (!mms4_SettingPlace(id, &block, &byte)) {
    TraceBadId();
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kMmsEepBadIdDefence | id);
    return nullptr;
  }
  if (value == nullptr) return nullptr;
  uint16_t offset = 0;
  uint16_t size = 0;
  if (!eep::LocateBlock(block, &offset, &size) || byte >= size) return nullptr;
  uint8_t* saved = nullptr;
  {
    std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
    if (b == nullptr) return nullptr;
    std::vector<uint8_t> copy(b, b + size);
    copy[byte] = *value;
    saved = hfd2_31SaveBlockNameInRamImage(block, copy.data());
  }
  if (id == MMS_EEP_SERVER_PROFILE) gv_MMS_NetChanged = 1;
  return saved;
}

const char* MMS_StrStrI(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  if (*pattern == '\0') return text;
  for (const char* at = text; *at != '\0'; ++at) {
    const char* t = at;
    const char* p = pattern;
    while (*t != '\0' && *p != '\0' && Upper(*t) == Upper(*p)) {
      ++t;
      ++p;
    }
    if (*p == '\0') return at;
  }
  return nullptr;
}

int32_t MMS_ConvertByteStringToInt(const char* text) {
  if (text == nullptr) return 0;
  const uint32_t length = MMS_GetCharStringLength(text);
  uint32_t k = 0;
  bool negative = false;
  if (k < length && text[k] == '-') {
    negative = true;
    ++k;
  }
  int64_t value = 0;
  for (; k < length && text[k] >= '0' && text[k] <= '9'; ++k) {
    // Saturates instead of wrapping.
    if (value < INT64_C(0x80000000)) value = value * 10 + (text[k] - '0');
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}
