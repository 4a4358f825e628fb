// The objects this build does not hold: each constructor builds nothing and
// each function refuses, with 60.
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"

namespace {

EngineResult NoNode(Node** node) {
  if (node != nullptr) *node = nullptr;
  return kEngineRefused;
}

}  // namespace

EngineResult Mailbox_New(Node** node) { return NoNode(node); }

EngineResult InboxMessages_Initialise(Node*, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult OutboxMessages_Initialise(Node*, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult DraftMessages_Initialise(Node*, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult MessageOptions_Initialise(Node*, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult EditorMenu_Initialise(Node*, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_Initialise(Node*, uintptr_t, uintptr_t) { return kEngineRefused; }

EngineResult CutPasteSelectNextNode(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
