// The menu items whose screens this build does not hold: each refuses,
// with 60.
#include "libtessan/Sms/tsnsmslib/entry/menu_items.h"

EngineResult CountMessages(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult ReplyMessage(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult DeleteMessage(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult ForwardMessage(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult SavePicture(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult SaveAnimation(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult SaveMelody(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult SaveVCard(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult SaveVCal(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult MessageDetails(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult CallPhoneNumber(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult SavePhoneNumber(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult SendEmailTo(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult LaunchURL(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult AddPicture(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult AddAnimation(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult AddMelody(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }
