// The menu values of the settings module's blocks as the look engine reads
// them.
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/settings/set0_menu_value.h"

namespace {

const LkServiceRegistration kMenuValues([](LkLookServices&) {
  gs_lk_TextServices.set_GetMenuItemValue = set0_GetMenuItemValue;
});

}  // namespace
