#include "handset_app/appmodules/mmi_modules.h"

#include <cstring>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

DirSharedTextRecord DirSharedText{};

namespace {

constexpr BlockName kMePersonal = 0x0804;
constexpr size_t kFreezeByte = 4;
constexpr size_t kLockTimerByte = 5;
constexpr size_t kPersonalBlockSize = 12;
constexpr size_t kCodeStateByte = 10;
constexpr uint8_t kUiTrace = PID_MMI;

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

}  // namespace

uint8_t sec1_CheckMeFreeze(void) {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kMePersonal);
  return block != nullptr ? block[kFreezeByte] : 0;
}

uint8_t acc1_ReadStoredCode(uint8_t kind, uint32_t* code) {
  if (code == nullptr) return 0;
  const uint8_t* block = nullptr;
  size_t word = 0;
  if (kind == 3) {
    block = hfd2_30ReadBlockNameInRamImage(0x080B);
  } else if (kind == 4) {
    block = hfd2_30ReadBlockNameInRamImage(0x2305);
  } else if (kind >= 64 && kind <= 69) {
    block = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(0x0805 + (kind - 64)));
    if (block != nullptr && block[kCodeStateByte] != 0) word = 4;
  } else {
    return 0;
  }
  if (block == nullptr) return 0;
  *code = Be32(block + word);
  return 1;
}

void acc1_SetLockTimer(uint8_t value) {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kMePersonal);
  if (block == nullptr) return;
  uint8_t copy[kPersonalBlockSize];
  memcpy(copy, block, sizeof copy);
  copy[kLockTimerByte] = value;
  hfd2_31SaveBlockNameInRamImage(kMePersonal, copy);
}

uint32_t sec1_EncodeSecurityCode(const char* digits) {
  if (digits == nullptr) return 0xFFFFFFFF;
  const size_t n = strlen(digits);
  if (n == 0 || n > 8) return 0xFFFFFFFF;
  uint32_t value = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return 0xFFFFFFFF;
    const unsigned shift = 28 - 4 * static_cast<unsigned>(i);
    value = (value & ~(0xFu << shift)) | static_cast<uint32_t>(digits[i] - '0') << shift;
  }
  return value;
}

char* sec1_DecodeSecurityCode(uint32_t code, char* out) {
  if (out == nullptr) return nullptr;
  size_t n = 0;
  for (; n < 8; ++n) {
    const uint32_t digit = code >> (28 - 4 * n) & 0xF;
    if (digit > 9) break;
    out[n] = static_cast<char>('0' + digit);
  }
  out[n] = '\0';
  return out;
}

uint8_t CphsServiceLookup(uint8_t, uint8_t) { return 1; }
