// The look services of the dispatcher: its stages and the module hooks it
// and the interpreter call, one table, each entry with a default. A part
// that provides entries sets them from its own source file with a static
// LkServiceRegistration; an entry no part sets keeps its default, the
// least form of the service (no routing or root stage, no idle screen,
// no module reply). The registration also serves parts that set a table
// of another owner before main runs. The context manager's, the display
// driver's and the indicators' services and the texts are tables of their
// own (lk6cont.h, lk4driv_services.h, lk_indicator.h, lk_texts_service.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_look.h"

struct LkLookServices {
  // Stages of the dispatcher.
  uint8_t (*lk1_1rout_fsm)();     // 1: the event is taken
  void (*lk1_3root_fsm)();
  void (*lk1_4idle_screen)();
  // The MMI modules' init functions, in the start order.
  void (*lk_InitModules)();
  // 1 when the event answers the module call the script waits for.
  uint8_t (*lk_IsModuleReply)(const LkEvent* event, const MccRecord* waiting);
  // The peripheral connection word of the pap module.
  uint32_t (*pap_GetConnectionWord)();
};

extern LkLookServices gs_lk_Services;

// Sets entries of the table before main runs; declared as a static object
// in the source file of the part that provides them.
class LkServiceRegistration {
 public:
  explicit LkServiceRegistration(void (*install)(LkLookServices& services));
};

// The table as the least forms alone give it (tests that need the table
// without the registered parts save gs_lk_Services, assign this and
// restore).
LkLookServices lk_LeastFormServices();
