// The UI text lookup as a look service.
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/uitexts/lk_texts.h"

namespace {

const char* TextOfId(uint16_t id) { return lk_get_text(id); }

const LkServiceRegistration kTexts([](LkLookServices& services) { services.lk_get_text = TextOfId; });

}  // namespace
