/*
 * Keeps the engine's screens as a linked stack of nodes, built from the rows of nrNodes and
 * reached through gForeground. A push runs the row's constructor, then the node's load and
 * initialise, and links the node only when these succeed; a pop unlinks a node before its
 * terminate and del run. The covered node is told by a direct call of its procedure, while the
 * came-to-front notification goes through the function given to Navigator_SetPost. The Node_
 * functions are shared parts for the nodes' own slots and procedures.
 */
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"

#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"

#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/node_functions.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"

// Indexed by NavigatorRow::constructor, so the order must match the kNodeKind constants: a row
// with constructor 4 builds a Dialog. Entry 0 is null because 0 marks an empty row, which
// Navigator_Push refuses.
NodeConstructor Node_News[kNodeKinds] = {nullptr,         Portal_New,   Proxy_New,   Menu_New,
                                         Dialog_New,      TextBox_New,  Editor_New,  Gallery_New,
                                         AddressBook_New, Progress_New, Preview_New, Mailbox_New};

namespace {

Node* gForeground = nullptr;
uint32_t gController = kControllerDevice;
NavigatorPost gPost = nullptr;

// Without a post function a notification is dropped and counts as delivered, so pushes and pops
// also work before Navigator_SetPost is called.
EngineResult Post(uint32_t type, uint32_t param, uintptr_t data) {
  return gPost != nullptr ? gPost(type, param, data) : kEngineOk;
}

Node* DefaultDelete(Node* node) { return node; }
EngineResult DefaultLoad(Node*, uint32_t) { return kEngineRefused; }
EngineResult DefaultInitialise(Node*, uintptr_t, uintptr_t) { return kEngineRefused; }
EngineResult DefaultOfNode(Node*) { return kEngineRefused; }
EngineResult DefaultProcedure(Node*, uint32_t, uint32_t, uintptr_t) { return kEngineRefused; }

// Unlinks the foreground node and ends it.
void PopOne() {
  // The link is read before del, which may free the node. The foreground and gEngineState already
  // describe the node below when terminate and del run, so neither may expect its node to be in
  // front.
  Node* old = gForeground;
  gForeground = old->next;
  gEngineState = gForeground != nullptr ? gForeground->state : 0;
  if (old->terminate != nullptr) old->terminate(old);
  if (old->del != nullptr) old->del(old);
}

}  // namespace

// The zeroing must come first, as it wipes the whole record. The default del frees nothing, so a
// node on the heap has to put its own into the slot.
void Node_Preset(Node* node) {
  MEM_SET(node, 0, sizeof *node);
  for (Softkey& softkey : node->softkeys) Softkey_Reset(&softkey);
  Action_Reset(&node->action);
  node->del = DefaultDelete;
  node->load = DefaultLoad;
  node->initialise = DefaultInitialise;
  node->terminate = DefaultOfNode;
  node->draw = DefaultOfNode;
  node->procedure = DefaultProcedure;
}

// The initialise and terminate slots keep their defaults here: Node_Load replaces initialise from
// the screen table, and a node that needs an ending sets terminate itself, as Proxy_Initialise
// does.
void Node_PresetKind(Node* node, uint32_t kind, decltype(Node::del) del, decltype(Node::load) load,
                     decltype(Node::draw) draw, decltype(Node::procedure) procedure) {
  Node_Preset(node);
  node->kind = kind;
  node->state = kind + 1;
  node->del = del;
  node->load = load;
  node->draw = draw;
  node->procedure = procedure;
}

// The caller owns the result for a null text too, since the empty text is a heap block of its own.
uint16_t* Node_CopyText(const uint16_t* text) {
  if (text != nullptr) return CreateCopyString(text);
  auto* empty = static_cast<uint16_t*>(MemMgr_Allocate(sizeof(uint16_t)));
  if (empty != nullptr) *empty = 0;
  return empty;
}

void Node_StopTimer(uint8_t* timer) {
  if (*timer != 0) tsn_DeviceOps().DeviceKillTimer(*timer);
  *timer = 0;
}

// The whole data word is compared, not its low byte: with timer 3 running, 3 matches but 259 does
// not. Clearing the handle on a match keeps a later Node_StopTimer from killing a timer that has
// already run out.
bool Node_OwnTimerExpired(uint8_t* timer, uintptr_t data) {
  if (*timer == 0 || data != *timer) return false;
  *timer = 0;
  return true;
}

EngineResult Node_Load(Node* node, uint32_t row) {
  if (row >= kNavigatorRows) return kEngineRefused;
  const NavigatorRow& entry = nrNodes[row];
  node->row = row;
  node->resource = entry.resource;
  for (uint32_t i = 0; i < 3; ++i) {
    const EngineResult result =
        Softkey_Set(&node->softkeys[i], kSoftkeyLeft + i, entry.softkeys[i].text, entry.softkeys[i].command);
    // The node stays half filled after a refused softkey; Navigator_Push then deletes it.
    if (result != kEngineOk) return result;
    Softkey_Enable(&node->softkeys[i]);
  }
  // A row without an action gets Node_NoAction, so the slot is callable without a null test.
  Action_Set(&node->action, entry.action != nullptr ? entry.action : Node_NoAction, entry.actionArgument, 0, 0);
  node->popCount = entry.popCount;
  node->initialise = entry.initialise;
  // Without an initialise there is nothing to end, so a pop goes straight to del.
  if (entry.initialise == nullptr) node->terminate = nullptr;
  return kEngineOk;
}

// A failing draw slot returns before the softkeys are drawn. After that, all three softkeys are
// tried and the first failure is returned: if the middle and the right one fail, the caller gets
// the middle one's result.
EngineResult Node_Draw(Node* node) {
  if (node->draw != nullptr) {
    const EngineResult result = node->draw(node);
    if (result != kEngineOk) return result;
  }
  EngineResult first = kEngineOk;
  for (const Softkey& softkey : node->softkeys) {
    const EngineResult result = Softkey_Draw(&softkey);
    if (first == kEngineOk) first = result;
  }
  return first;
}

void Node_CancelLong(Node*) { Navigator_Pop(1); }

EngineResult Node_StoreContext(Node*) {
  tsn_DeviceOps().DeviceReleaseDisplay(nullptr);
  Navigator_SetController(kControllerDevice);
  return kEngineOk;
}

// The notification carries 0, as after a pop; only a push posts 1.
EngineResult Node_RestoreContext() {
  Navigator_SetController(kControllerEngine);
  tsn_DeviceOps().DeviceRequestDisplay(nullptr);
  Post(kClientNotify, kNotifyToFront, 0);
  return kEngineOk;
}

// With a Portal at the bottom, popping to it first ends the screens above, so that the exit event
// posted next finds the Portal in front, whose procedure does the shutdown.
EngineResult Node_Exit(Node*, uintptr_t data) {
  const EngineResult popped = Navigator_PopTo(kRowPortal);
  if (popped != kEngineOk) return popped;
  return Post(kClientExit, 0, data);
}

EngineResult Node_Answer(Node* node, uint32_t type, uintptr_t data) {
  switch (type) {
    case kClientRestoreContext:
      return Node_RestoreContext();
    case kClientExit:
      return Node_Exit(node, data);
    case kClientStoreSegment:
      return PDU_ASM_StoreSMSPacket(reinterpret_cast<const SmsStreamPair*>(data), 1);
    default:
      return kEngineOk;
  }
}

EngineResult Node_RestoreMarked(uint8_t* stored) {
  *stored = 0;
  const EngineResult result = Node_RestoreContext();
  if (result != kEngineOk) *stored = 1;
  return result;
}

EngineResult Node_Push(Node*, uintptr_t row, uintptr_t param, uintptr_t param2) {
  return Navigator_Push(static_cast<uint32_t>(row), param, param2);
}

EngineResult Node_Pop(Node*, uint16_t count) {
  // The bottom node stays.
  uint16_t above = 0;
  // Counts the nodes that have another one below: on a stack of three this gives 2, so a count of
  // 5 pops two. On an empty stack it gives 0.
  for (const Node* node = gForeground; node != nullptr && node->next != nullptr; node = node->next) ++above;
  return Navigator_Pop(count < above ? count : above);
}

EngineResult Node_PopTo(Node*, uint32_t row) { return Navigator_PopTo(row); }

EngineResult Node_SetSoftkey(Node* node, uint32_t position, uint32_t text, uint32_t command) {
  Softkey* softkey = Node_GetSoftkey(node, position);
  if (softkey == nullptr) return kEngineNoSoftkey;
  return Softkey_Set(softkey, position, text, command);
}

Softkey* Node_GetSoftkey(Node* node, uint32_t position) {
  if (position < kSoftkeyLeft || position > kSoftkeyRight) return nullptr;
  return &node->softkeys[position - kSoftkeyLeft];
}

EngineResult Node_NoAction(Node*, uintptr_t, uintptr_t, uintptr_t) { return kEngineRefused; }

int Node_FindRow(const Node* from, uint32_t row) {
  for (const Node* node = from; node != nullptr; node = node->next) {
    if (node->row == row) return 1;
  }
  return 0;
}

Action* Action_Set(Action* action, NodeActionFunction function, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
  *action = Action{function, a1, a2, a3};
  return action;
}

Action* Action_Reset(Action* action) { return Action_Set(action, Node_NoAction, 0, 0, 0); }

// Only forgets the stack: no node is terminated or deleted, and the post function stays set.
void Navigator_Initialise() {
  gForeground = nullptr;
  gController = kControllerDevice;
}

void Navigator_SetPost(NavigatorPost post) { gPost = post; }

uint32_t Navigator_SetController(uint32_t value) {
  gController = value;
  return value;
}

uint32_t Navigator_GetController() { return gController; }

uint32_t GetController() {
  return gController == kControllerDevice || gController == kControllerEngine ? gController : 0;
}

Node* Navigator_Foreground() { return gForeground; }

// The stack is untouched until the new node has loaded and initialised, so a failure leaves the
// old screen in front. Only del is called on the failed node, not terminate, so whatever a failing
// initialise has set up must be released by itself or by del.
EngineResult Navigator_Push(uint32_t row, uintptr_t param, uintptr_t param2) {
  if (gForeground != nullptr && gForeground->kind == kNodeKindDialog) return kEngineRefused;
  if (row >= kNavigatorRows) return kEngineRefused;
  const uint32_t constructor = nrNodes[row].constructor;
  if (constructor == 0 || constructor >= kNodeKinds || Node_News[constructor] == nullptr) return kEngineRefused;
  Node* node = nullptr;
  const EngineResult built = Node_News[constructor](&node);
  if (built != kEngineOk) return built;
  if (node == nullptr) return kEngineRefused;  // a constructor that built nothing
  EngineResult result = node->load(node, row);
  if (result == kEngineOk && node->initialise != nullptr) result = node->initialise(node, param, param2);
  if (result != kEngineOk) {
    node->del(node);
    return result;
  }
  // The old node is still the foreground during this call.
  if (gForeground != nullptr) gForeground->procedure(gForeground, kClientNotify, kNotifyCovered, 0);
  node->next = gForeground;
  gEngineState = node->state;
  gForeground = node;
  // The 1 tells a fresh push from the 0 posted after a pop; the Proxy picks the record it hands to
  // the device by it.
  Post(kClientNotify, kNotifyToFront, 1);
  return kEngineOk;
}

// Stops when the stack runs empty and can take the bottom node, which the Portal's shutdown relies
// on. Several pops give one notification, for the node that ends up in front.
EngineResult Navigator_Pop(uint16_t count) {
  for (uint16_t i = 0; i < count && gForeground != nullptr; ++i) PopOne();
  if (gForeground != nullptr) Post(kClientNotify, kNotifyToFront, 0);
  return kEngineOk;
}

// A row that is not on the stack still causes pops: with rows 1, 2, 5 and 24 stacked, asking for
// 25 removes 24 and 5 and stops at the Proxy, row 2. Asking for 1 removes the Proxy as well. The
// notification is posted even if nothing was popped.
EngineResult Navigator_PopTo(uint32_t row) {
  while (gForeground != nullptr && gForeground->row != row) {
    if (gForeground->row == kRowProxy && row != kRowPortal) break;
    if (gForeground->next == nullptr) break;  // the bottom node stays
    Node* old = gForeground;
    gForeground = old->next;
    if (old->terminate != nullptr) old->terminate(old);
    if (old->del != nullptr) old->del(old);
  }
  if (gForeground != nullptr) Post(kClientNotify, kNotifyToFront, 0);
  return kEngineOk;
}
