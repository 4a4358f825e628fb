// Every function the screen table names: the navigator's own, and those
// of the objects this build does not hold, whose defaults answer 60.
#pragma once

#include "libtessan/Sms/tsnsmslib/entry/navigator.h"

// Navigator_Push calls these with a null *node and takes an error, or a node still null, as
// failure. On success the load, del and procedure slots must be callable, because the push uses
// them without a null test.
EngineResult Portal_New(Node** node);
EngineResult Proxy_New(Node** node);
EngineResult Menu_New(Node** node);
EngineResult Dialog_New(Node** node);
EngineResult TextBox_New(Node** node);
EngineResult Editor_New(Node** node);
EngineResult Gallery_New(Node** node);
EngineResult AddressBook_New(Node** node);
EngineResult Progress_New(Node** node);
EngineResult Preview_New(Node** node);
EngineResult Mailbox_New(Node** node);

// Called after load, so the row's resource and softkeys are already in the node, but before the
// node is linked: Navigator_Foreground still gives the screen below.
EngineResult Dialog_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult TextBox_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult MediaLibrary_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult InboxMessages_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult OutboxMessages_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult DraftMessages_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult MessageOptions_Initialise(Node* node, uintptr_t param, uintptr_t param2);
// This one and TextOptions_Initialise refuse, so pushing a row that names them deletes the new
// node and leaves the stack as it was.
EngineResult EditorMenu_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult TextOptions_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult Menu_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult Editor_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult Gallery_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult AddressBook_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult Progress_Initialise(Node* node, uintptr_t param, uintptr_t param2);
EngineResult Preview_Initialise(Node* node, uintptr_t param, uintptr_t param2);

// Node_Load stores the row's actionArgument as a1 and zero as a2 and a3.
EngineResult TextBox_LaunchAddressBook(Node* node, uintptr_t a1, uintptr_t a2, uintptr_t a3);
EngineResult CutPasteSelectNextNode(Node* node, uintptr_t a1, uintptr_t a2, uintptr_t a3);
