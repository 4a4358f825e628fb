// The readers of the saved check answer.
#include "handset_app/PROT/spv/spvss/ss_readers.h"

#include <cstring>

#include "handset_app/neighbours/spv_neighbours.h"

namespace {

// Both readers take their value from the message block that v_ss_CheckStringCnf points to.
const uint8_t* Saved() { return static_cast<const uint8_t*>(v_ss_CheckStringCnf); }

}  // namespace

uint8_t ss_GetAutoLangFlag() {
  const uint8_t* m = Saved();
  return m == nullptr ? 0 : m[kSsAutoLangFlagOffset];
}

uint16_t ss_GetIntDialCode() {
  const uint8_t* m = Saved();
  if (m == nullptr) return 0;
  uint16_t code = 0;
  // Copied bytewise, so the block needs no 16-bit alignment at this offset.
  std::memcpy(&code, m + kSsIntDialCodeOffset, sizeof code);
  return code;
}
