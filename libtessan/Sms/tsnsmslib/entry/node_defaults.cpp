// The objects this build does not hold: each function refuses, with 60.
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"

EngineResult EditorMenu_Initialise(Node*, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_Initialise(Node*, uintptr_t, uintptr_t) { return kEngineRefused; }

EngineResult CutPasteSelectNextNode(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
