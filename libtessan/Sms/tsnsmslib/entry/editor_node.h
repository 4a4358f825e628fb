// The message editor's screen node, as other nodes reach it.
#pragma once

#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"

// The objects at the focus of a viewer or composer node in native form:
// the record stays zeroed when none can be extracted; 17 for another node,
// a null node or a null record.
EngineResult Editor_GetFocusObject(Node* node, NativeObject* native);
// 1 when the node is a viewer or composer node whose selection runs.
int Editor_SelectionRunning(Node* node);
