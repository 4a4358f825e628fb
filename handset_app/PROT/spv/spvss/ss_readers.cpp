// The readers of the saved check answer.
#include "handset_app/PROT/spv/spvss/ss_readers.h"

#include "handset_app/neighbours/spv_neighbours.h"

namespace {

const uint8_t* Saved() { return static_cast<const uint8_t*>(v_ss_CheckStringCnf); }

}  // namespace

uint8_t ss_GetAutoLangFlag() {
  const uint8_t* m = Saved();
  return m == nullptr ? 0 : m[kSsAutoLangFlagOffset];
}

uint16_t ss_GetIntDialCode() {
  const uint8_t* m = Saved();
  if (m == nullptr) return 0;
  return static_cast<uint16_t>(m[kSsIntDialCodeOffset] << 8 | m[kSsIntDialCodeOffset + 1]);
}
