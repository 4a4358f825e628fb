#include "handset_app/MMI/game128/daziv_sounds.h"

const uint8_t* daziv_SoundRecord(int32_t role, uint32_t* length) {
  (void)role;
  *length = 0;
  return nullptr;
}
