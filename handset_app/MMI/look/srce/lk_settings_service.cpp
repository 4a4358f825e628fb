// The menu values of the settings module's blocks as a look service.
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/settings/set0_menu_value.h"

namespace {

const LkServiceRegistration kMenuValues([](LkLookServices& services) {
  services.set_GetMenuItemValue = set0_GetMenuItemValue;
});

}  // namespace
