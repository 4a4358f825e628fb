// The user-database image over settings block HEE_P9_USER_DATABASE.
#include <cstring>
#include <mutex>

#include "handset_app/PROT/spv/edp/edp_internal.h"
#include "handset_app/PROT/spv/edp/p9_res.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"

#define P9_TRACE(...) EDP_TRACE_AT("p9res", __VA_ARGS__)

namespace {

uint8_t g_image[kP9UserDatabaseSize];

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void TraceHeader(const char* what, const uint8_t* image) {
  P9_TRACE("%s, DATA_SIZE:%d, DATA_CHECK:%d, UPDATE_CNT:%d, SYM_CLASS:%d, WORD_COUNT:%d", what,
           Get16(image + kP9UdbDataSize), Get16(image + kP9UdbDataCheck), Get16(image + kP9UdbUpdateCount),
           Get16(image + kP9UdbSymClass), Get16(image + kP9UdbWordCount));
}

}  // namespace

uint8_t* p9_UserDatabaseImage() { return g_image; }

int P9Res_ReadUdbData(uint8_t* image) {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  P9_TRACE("P9Res_ReadUdbData_START");
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_P9_USER_DATABASE);
  if (block) std::memcpy(image, block, kP9UserDatabaseSize); else std::memset(image, 0, kP9UserDatabaseSize);
  if (Get16(image + kP9UdbDataSize) != kP9UserDatabaseSize || Get16(image + kP9UdbSymClass) != kP9UdbSymClassValue) {
    std::memset(image, 0, kP9UserDatabaseSize);
    Put16(image + kP9UdbDataSize, kP9UserDatabaseSize);
    Put16(image + kP9UdbSymClass, kP9UdbSymClassValue);
  }
  TraceHeader("P9Res_ReadUdbData", image);
  return 0;
}

int P9Res_WriteUdbData(uint8_t* image) {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  TraceHeader("P9Res_WriteUdbData", image);
  hfd2_31SaveBlockNameInRamImage(eep::block::HEE_P9_USER_DATABASE, image);
  P9_TRACE("P9Res_WriteUdbData_END");
  return 1;
}
