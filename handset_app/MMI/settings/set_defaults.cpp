// The settings module's least form: task 121.
#include "handset_app/MMI/settings/set_defaults.h"

#include <cstring>
#include <mutex>

#include "handset_app/PROT/spv/spvss/ss_readers.h"
#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/layouts/ui_language.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"

namespace {

constexpr uint8_t kDefaultLanguageIndex = 0;

// The UI index of a language code; kLkLanguageCount for none.
uint8_t IndexOf(uint8_t code) {
  // A linear search in which the first match wins. A miss returns kLkLanguageCount, one past the
  // last valid index, so callers must test the result before using it as an index.
  for (uint8_t i = 0; i < kLkLanguageCount; ++i) {
    if (kLkLanguageCodes[i] == code) return i;
  }
  return kLkLanguageCount;
}

void SaveLanguage(uint8_t index) {
  // The lock is held from the read to the save, so no other holder can change the block between
  // the copy and the write-back.
  std::lock_guard<std::recursive_mutex> g(hfd_ImageLock());
  uint16_t offset = 0, size = 0;
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kLkLanguageBlock);
  // The last test makes sure the language byte lies inside the block. On failure nothing is saved,
  // and the caller isn't told.
  if (block == nullptr || !eep::LocateBlock(kLkLanguageBlock, &offset, &size) || size <= kLkLanguageByte) return;
  uint8_t bytes[256];
  if (size > sizeof bytes) return;
  std::memcpy(bytes, block, size);
  // The save takes a whole block, so the other bytes go back as they were read and only the
  // language byte differs.
  bytes[kLkLanguageByte] = index;
  hfd2_31SaveBlockNameInRamImage(kLkLanguageBlock, bytes);
}

}  // namespace

void set_LanguageByCode() {
  uint8_t index = kDefaultLanguageIndex;
  // With the flag at 1 no lookup runs and index 0 stands.
  if (ss_GetAutoLangFlag() != 1) {
    uint8_t preference = kNetNoPreference;
    uint8_t language = 0;
    const uint16_t code = ss_GetIntDialCode();
    if (net1_12ManualIntDialCodeMatch(code, &preference, &language) == kNetLangNoDialCode) {
      tra1_3trace(PID_MMI, "SET> no country of dialling code %u", static_cast<unsigned>(code));
      return;
    }
    index = IndexOf(language);
    // Returning here, before the save and the load, leaves both the stored and the displayed
    // language as they were.
    if (index >= kLkLanguageCount) {
      tra1_3trace(PID_MMI, "SET> language %u of dialling code %u not in the UI", static_cast<unsigned>(language),
                  static_cast<unsigned>(code));
      return;
    }
  }
  SaveLanguage(index);
  lk_LoadTextLanguage(index);
}

void set_DefaultsTask(const MccRecord* r) {
  if (r->v_attrib2 == kSetTaskLanguageByCode) set_LanguageByCode();
}

void set_BindDefaults() {
  // Starting from the default entry keeps the other handlers filled in when the entry is bound.
  MmiModuleEntry set = lk_DefaultMmiModule(LK_MOD_SET);
  set.task = set_DefaultsTask;
  lk_BindMmiModule(LK_MOD_SET, set);
}
