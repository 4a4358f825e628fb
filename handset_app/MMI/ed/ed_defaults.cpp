#include "handset_app/MMI/ed/ed_defaults.h"

#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/PROT/spv/edp/p9_res.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kTraceId = 27;
constexpr uint16_t kTestLanguageList = 8;
constexpr uint16_t kTestAddWord = 9;
constexpr uint16_t kTaskModeList = 55;
constexpr uint16_t kTaskLanguageList = 56;
constexpr uint16_t kTaskResetMode = 57;
constexpr uint16_t kTaskApply = 58;
constexpr uint16_t kTaskAddWordMode = 59;

// Editor sub-modes and the setter's kinds (the menu types of the editor).
constexpr uint8_t kSubModeNone = 0;
constexpr uint8_t kSubModeModeList = 1;
constexpr uint8_t kSubModeLanguageList = 2;
constexpr uint8_t kSubModeAddWord = 3;
constexpr uint8_t kSetterReset = 0;
constexpr uint8_t kSetterMode = 1;
constexpr uint8_t kSetterLanguage = 2;
constexpr uint8_t kSetterAddWord = 3;
constexpr uint16_t kItemAddWord = 4;
constexpr uint16_t kItemLanguages = 5;
constexpr uint8_t kMenuListType = 12;
// The entry-mode list's items: ABC mode, P9 mode, Symbolic, Number, Add word,
// Language select.
constexpr uint16_t kModeTexts[] = {3350, 3351, 558, 3352, 560, 3353};

void SetEntryMode(uint8_t kind, uint8_t value, uint8_t sub_mode) {
  lk1_SendP9EnterMenuRsp(kind, value);
  lk_SetEditorSubMode(sub_mode);
}

// The list shows the entry modes, so the choice applies to them.
void BuildModeList() {
  constexpr uint8_t kCount = sizeof kModeTexts / sizeof kModeTexts[0];
  CreateList(&DspList, kMenuListType, kCount, 0);
  for (uint8_t i = 0; i < kCount; ++i) {
    const char* text = gs_lk_TextServices.lk_get_text != nullptr ? gs_lk_TextServices.lk_get_text(kModeTexts[i]) : nullptr;
    AddList(&DspList, i, 2, text, 0);
  }
  lk_SetEditorSubMode(kSubModeModeList);
}

void BuildLanguageList() {
  const int count = p9_GetLanguageCount();
  CreateList(&DspList, kMenuListType, static_cast<uint8_t>(count), 0);
  char name[kP9LanguageNameUtf8];
  for (int i = 0; i < count; ++i) {
    if (p9_GetLanguageName(i, name) != nullptr) AddList(&DspList, static_cast<uint16_t>(i), 2, name, 0);
  }
}

void Apply() {
  const uint16_t item = DspList.current;
  if (lk_GetEditorSubMode() != kSubModeModeList) {
    SetEntryMode(kSetterLanguage, static_cast<uint8_t>(item), kSubModeNone);
  } else if (item < kItemAddWord) {
    SetEntryMode(kSetterMode, static_cast<uint8_t>(item), kSubModeNone);
  } else if (item == kItemAddWord) {
    SetEntryMode(kSetterMode, static_cast<uint8_t>(item), kSubModeAddWord);
  } else if (item == kItemLanguages) {
    lk_SetEditorSubMode(kSubModeLanguageList);
  }
}

}  // namespace

uint8_t ed_DefaultIf(RtkMessage*, const MccRecord* record) {
  if (record == nullptr) return 0;
  if (record->v_attrib2 == kTestLanguageList) return lk_GetEditorSubMode() == kSubModeLanguageList ? 1 : 0;
  if (record->v_attrib2 != kTestAddWord) return 0;
  const uint8_t result = lk_GetEditorSubMode() == kSubModeAddWord ? 1 : 0;
  if (gv_ui_print_flag.load(std::memory_order_relaxed) != 0) tra1_3trace(kTraceId, "IF_ED_ENTER_ADDWORD=%d", result);
  return result;
}

void ed_DefaultTask(const MccRecord* record) {
  if (record == nullptr) return;
  switch (record->v_attrib2) {
    case kTaskModeList: BuildModeList(); break;
    case kTaskLanguageList: BuildLanguageList(); break;
    case kTaskResetMode: SetEntryMode(kSetterReset, 0, kSubModeNone); break;
    case kTaskApply: Apply(); break;
    case kTaskAddWordMode: SetEntryMode(kSetterAddWord, 1, kSubModeNone); break;
    default: break;
  }
}

void ed_BindDefaults() {
  MmiModuleEntry ed = lk_DefaultMmiModule(LK_MOD_ED);
  ed.cond = ed_DefaultIf;
  ed.task = ed_DefaultTask;
  lk_BindMmiModule(LK_MOD_ED, ed);
}
