// The engine's screen objects (nodes) on the navigator's stack: the node
// record every object begins with, the screen table its rows are built
// from, the constructor table and the stack operations. The node on top
// (the foreground node) receives the events.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/display/softkey.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"

// Object kinds: the index of their constructor in Node_News.
inline constexpr uint32_t kNodeKindPortal = 1;
inline constexpr uint32_t kNodeKindProxy = 2;
inline constexpr uint32_t kNodeKindMenu = 3;
inline constexpr uint32_t kNodeKindDialog = 4;
inline constexpr uint32_t kNodeKindTextBox = 5;
inline constexpr uint32_t kNodeKindEditor = 6;
inline constexpr uint32_t kNodeKindGallery = 7;
inline constexpr uint32_t kNodeKindAddressBook = 8;
inline constexpr uint32_t kNodeKindProgress = 9;
inline constexpr uint32_t kNodeKindPreview = 10;
inline constexpr uint32_t kNodeKindMailbox = 11;
inline constexpr uint32_t kNodeKinds = 12;

inline constexpr uint32_t kNavigatorRows = 47;
// Rows the navigator itself names.
inline constexpr uint32_t kRowPortal = 1;
inline constexpr uint32_t kRowProxy = 2;
inline constexpr uint32_t kRowViewer = 24;
inline constexpr uint32_t kRowComposer = 25;

// Softkey commands.
inline constexpr uint32_t kSoftkeyCommandBack = 1;
inline constexpr uint32_t kSoftkeyCommandAction = 2;

// Display controllers.
inline constexpr uint32_t kControllerDevice = 1;
inline constexpr uint32_t kControllerEngine = 2;

struct Node;

using NodeActionFunction = EngineResult (*)(Node* node, uintptr_t a1, uintptr_t a2, uintptr_t a3);
using NodeInitialiseFunction = EngineResult (*)(Node* node, uintptr_t param, uintptr_t param2);
using NodeConstructor = EngineResult (*)(Node** node);

struct Action {
  NodeActionFunction function;
  uintptr_t a1;
  uintptr_t a2;
  uintptr_t a3;
};

struct Node {
  uint32_t row;
  uint32_t kind;
  uint32_t resource;
  Softkey softkeys[3];  // left, middle, right
  Action action;
  Node* next;  // the node below on the stack
  uint32_t state;
  uint16_t popCount;
  uint32_t pending;
  Node* (*del)(Node* node);
  EngineResult (*load)(Node* node, uint32_t row);
  NodeInitialiseFunction initialise;
  EngineResult (*terminate)(Node* node);
  EngineResult (*draw)(Node* node);
  EngineResult (*procedure)(Node* node, uint32_t type, uint32_t param, uintptr_t data);
};

struct NavigatorSoftkey {
  uint32_t text;
  uint32_t command;
};

struct NavigatorRow {
  uint32_t constructor;  // index into Node_News, 0 for an empty row
  uint32_t resource;
  NavigatorSoftkey softkeys[3];
  NodeActionFunction action;
  uint32_t actionArgument;
  uint16_t popCount;
  NodeInitialiseFunction initialise;
};

extern const NavigatorRow nrNodes[kNavigatorRows];
// The constructors by kind; entry 0 is empty.
extern NodeConstructor Node_News[kNodeKinds];

// ---- Nodes ----
// Clears the record, resets the softkeys and the action, and fills the
// slots with defaults (delete gives its argument, the others answer 60).
void Node_Preset(Node* node);
// Node_Preset, then the node's kind (its row of the procedure table is
// kind + 1) and its own functions.
void Node_PresetKind(Node* node, uint32_t kind, decltype(Node::del) del, decltype(Node::load) load,
                     decltype(Node::draw) draw, decltype(Node::procedure) procedure);
// A heap copy of a text; an empty one for a missing text; null only when
// out of memory.
uint16_t* Node_CopyText(const uint16_t* text);
// Kills the node's timer if one runs, and clears its handle.
void Node_StopTimer(uint8_t* timer);
// True when an expiry reporting timer `data` is the node's running timer,
// whose handle is then cleared.
bool Node_OwnTimerExpired(uint8_t* timer, uintptr_t data);
EngineResult Node_Load(Node* node, uint32_t row);
EngineResult Node_Draw(Node* node);
void Node_CancelLong(Node* node);
EngineResult Node_StoreContext(Node* node);
EngineResult Node_RestoreContext();
EngineResult Node_Exit(Node* node, uintptr_t data);
// The answer of a node's procedure to an event it does not handle itself:
// a context restore, the exit and a stored segment alike for every node,
// kEngineOk for any other.
EngineResult Node_Answer(Node* node, uint32_t type, uintptr_t data);
// A context restore for a node that keeps a stored mark: cleared first, so
// that the came-to-front notification the restore posts draws the node,
// and set again when the restore fails.
EngineResult Node_RestoreMarked(uint8_t* stored);
EngineResult Node_Push(Node* node, uintptr_t row, uintptr_t param, uintptr_t param2);
// Pops count nodes, never the bottom one.
EngineResult Node_Pop(Node* node, uint16_t count);
EngineResult Node_PopTo(Node* node, uint32_t row);
// Softkey_Set of the softkey at position 1, 2 or 3; 2 for another.
EngineResult Node_SetSoftkey(Node* node, uint32_t position, uint32_t text, uint32_t command);
Softkey* Node_GetSoftkey(Node* node, uint32_t position);
EngineResult Node_NoAction(Node* node, uintptr_t a1, uintptr_t a2, uintptr_t a3);
// 1 when a node built from `row` is `from` or lies below it.
int Node_FindRow(const Node* from, uint32_t row);

Action* Action_Set(Action* action, NodeActionFunction function, uintptr_t a1, uintptr_t a2, uintptr_t a3);
Action* Action_Reset(Action* action);

// ---- Navigator ----
// Empties the stack; the device owns the display.
void Navigator_Initialise();
// How the navigator posts its notifications to the engine (none until set).
using NavigatorPost = EngineResult (*)(uint32_t type, uint32_t param, uintptr_t data);
void Navigator_SetPost(NavigatorPost post);
uint32_t Navigator_SetController(uint32_t value);
uint32_t Navigator_GetController();
// The controller when it is 1 or 2, else 0.
uint32_t GetController();
Node* Navigator_Foreground();
// Builds, loads and initialises the row's node and puts it in front; 60
// while a dialog is in front or when a constructor gives no node.
EngineResult Navigator_Push(uint32_t row, uintptr_t param, uintptr_t param2);
// Pops count nodes, at most those on the stack; 0.
EngineResult Navigator_Pop(uint16_t count);
// Pops to the node of `row`, stopping at the Proxy (unless row 1 is
// asked for) and at the bottom node; 0.
EngineResult Navigator_PopTo(uint32_t row);
