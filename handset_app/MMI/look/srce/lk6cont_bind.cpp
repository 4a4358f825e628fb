// The context manager bound into the look engine: its entries of the look
// service table and the calls it makes of the engine above it.
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/lk_mms_services.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"

namespace {

// The messaging engine's editor.
constexpr uint8_t kTsnEditorType = 56;

uint8_t RunUserHandlers() { return lk6_DispatchEventToRestoreProcs(&p_mes); }

const LkServiceRegistration kContextServices{[](LkLookServices& s) {
  s.lk6_HasStoredContext = lk6_HasStoredContext;
  s.lk6_1RestoreContext = lk6_1RestoreContext;
  s.lk6_0StoreContext = lk6_0StoreContext;
  s.lk6_ClearOneContext = lk6_ClearOneContext;
  s.lk6_2ClearContext = lk6_2ClearContext;
  s.lk6_RunUserHandlers = RunUserHandlers;
  s.lk6_IsStateStored = lk6_IsStateStored;
  s.lk6_IsUserWaitStored = lk6_IsUserWaitStored;
  lk6_SetEngineCalls({
      .store_message = [] { lk5_0StoreMsg(); },
      .tsn_editor_active = [] { return gs_Editor.v_Editor == kTsnEditorType && gs_Editor.active == 1; },
      .resume_animation = lk9_ResumeAnimation,
      .draw_indicator_bar = [](uint8_t shown, uint8_t second) { gs_lk_Services.lk_DrawIndicatorBar(shown, second); },
      .mms_post_viewer_msg = [](uint8_t message) { lk_Mms().post_viewer_msg(message); },
      .mms_update_msg_box_icon = [] { lk_Mms().update_msg_box_icon(); },
  });
}};

}  // namespace
