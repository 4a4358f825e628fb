// The calls the context manager makes of the look engine above it.
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk2_editor.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/lk_indicator.h"
#include "handset_app/MMI/look/srce/lk_mms_services.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_sms_services.h"
#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"

namespace {

// The messaging engine's editor.
constexpr uint8_t kTsnEditorType = 56;

const LkServiceRegistration kContextEngineCalls{[](LkLookServices&) {
  lk6_SetEngineCalls({
      .store_message = [] { lk5_0StoreMsg(); },
      .tsn_editor_active = [] { return gs_Editor.v_Editor == kTsnEditorType && gs_Editor.active == 1; },
      .resume_animation = lk9_ResumeAnimation,
      .draw_indicator_bar = [](uint8_t shown, uint8_t second) { gs_lk_IndicatorServices.lk_DrawIndicatorBar(shown, second); },
      .mms_post_viewer_msg = [](uint8_t message) { lk_Mms().post_viewer_msg(message); },
      .mms_update_msg_box_icon = [] { lk_Mms().update_msg_box_icon(); },
      .sms_count_bar = [](uint16_t current, uint16_t total) { lk_Sms().count_bar(current, total); },
  });
}};

}  // namespace
