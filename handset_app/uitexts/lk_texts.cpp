// Lookups of the UI texts and softkey labels in the current language.
#include "handset_app/uitexts/lk_texts.h"

#include <vector>

#include "handset_app/eep/image/catalogue.h"

uint8_t gv_LkTextLanguage = 0;

extern "C" const char* lk_get_text(int id) {
  const uint16_t text_id = static_cast<uint16_t>(id);
  if (text_id >= kLkTextCount) return kLkTextError;
  return gLkTextTables[gv_LkTextLanguage][text_id];
}

extern "C" const char* lk_get_sofk(int id) {
  const uint16_t softkey_id = static_cast<uint16_t>(id);
  if (softkey_id >= kLkSoftkeyCount) return nullptr;
  return gLkSoftkeyTables[gv_LkTextLanguage][softkey_id];
}

extern "C" uint8_t lk_GetTextLangCount(void) { return kLkLanguageCount; }

extern "C" uint8_t lk_GetTextLangIndex(void) { return kLkLanguageCodes[gv_LkTextLanguage]; }

uint8_t lk_LoadTextLanguage(uint8_t stored) {
  if (stored < kLkLanguageCount) {
    gv_LkTextLanguage = stored;
    return 0;
  }
  gv_LkTextLanguage = 0;
  return 1;
}

uint8_t lk_ReadTextLanguageSetting() {
  uint16_t offset = 0;
  uint16_t size = 0;
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kLkLanguageBlock);
  if (block == nullptr || !eep::LocateBlock(kLkLanguageBlock, &offset, &size) || size <= kLkLanguageByte) {
    gv_LkTextLanguage = 0;
    return 0;
  }
  if (lk_LoadTextLanguage(block[kLkLanguageByte]) == 0) return 0;
  std::vector<uint8_t> copy(block, block + size);
  copy[kLkLanguageByte] = 0;
  hfd2_31SaveBlockNameInRamImage(kLkLanguageBlock, copy.data());
  return 1;
}
