// The menu items whose screens this build does not hold: each refuses,
// with 60.
#include "libtessan/Sms/tsnsmslib/entry/menu_items.h"

// Turns down the composer, text-formatting and post-message menu commands: each function ignores
// its menu node, argument and data words and returns kEngineRefused at once. They share the
// four-parameter form of NodeActionFunction, so a menu resource can name them like any other item
// function. In menu_node.cpp RunHighlighted passes the result on unchanged, which makes the
// refusal the answer to the softkey press. The menu is neither closed nor altered on the way.
EngineResult DoCreateMessage(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult DoPostCutMessage(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult DoPostCopyMessage(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult DoPostPasteMessage(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult EditorMenu_StoreMessage(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult EditorMenu_SendMessage(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
// Binding an item to a refusing function differs from leaving its function null: RunHighlighted
// answers kEngineOk for a null function, so only the bound item reports that nothing was done.
EngineResult TextOptions_Action(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_AlignLeft(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_AlignCentre(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_AlignRight(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_StrikethroughOn(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_StrikethroughOff(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_UnderlineOn(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_UnderlineOff(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_ItalicOn(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_ItalicOff(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_BoldOn(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_BoldOff(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_SmallFont(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_MediumFont(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_LargeFont(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_PredictiveOn(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult TextOptions_PredictiveOff(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
// When such an item is run from kNotifyToFront, its non-zero result makes the menu's Procedure
// return before it redraws the front node.
EngineResult DoPostStopMessage(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult DoPostCancelMessage(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
