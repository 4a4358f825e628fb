// Loading of the built-in script image.
#include "handset_app/MMI/look/scripts/lk_scripts.h"

#include <cstdio>
#include <string>

#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/din/din3_defense.h"

namespace {
constexpr uint32_t kDefScriptImage = 0x86010304;
// Stays null until a load succeeds; a refused load makes it null again, so the next call retries.
const LkScriptImage* g_loaded = nullptr;
}  // namespace

bool lk_LoadBuiltInScripts() {
  // A remembered image counts only while the engine still reports it as loaded.
  if (g_loaded != nullptr && lk_IsImageLoaded(g_loaded)) return true;
  std::string error;
  g_loaded = lk_LoadScriptImage(ga_lk_BuiltInScripts, ga_lk_BuiltInScripts_size, &error);
  if (g_loaded == nullptr) {
    std::printf("MMI: built-in scripts refused: %s\n", error.c_str());
    din3_0GeneralDefense(DIN3_BLOCKING, kDefScriptImage);
    return false;
  }
  return true;
}

void lk0_0StartMmi() {
  // The result is not used, so the look engine starts even after a refusal.
  lk_LoadBuiltInScripts();
  lk0_1InitMmi();
}
