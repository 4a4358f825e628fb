// The UI text lookup and the menu values as the look engine reads them.
#include "handset_app/MMI/look/srce/lk_texts_service.h"

#include "handset_app/uitexts/lk_texts.h"

namespace {

const char* TextOfId(uint16_t id) { return lk_get_text(id); }

void NoMenuValue(uint16_t, char* out, size_t size) {
  if (out != nullptr && size > 0) out[0] = '\0';
}

}  // namespace

constinit LkTextServices gs_lk_TextServices = {
    .lk_get_text = TextOfId,
    .set_GetMenuItemValue = NoMenuValue,
};
