#include "libtessan/mmsctr/srce/settings/mms4eep.h"

// Apart from the settings map: only the WAP network side needs the
// program's profile byte.
uint8_t* mms4_2SetCurrentProxy() {
  uint8_t* profile = mms4_0read_eeprom(MMS_EEP_SERVER_PROFILE);
  gv_ProxySelected = static_cast<uint8_t>(*profile + kMmsFirstServerProfile);
  return profile;
}
