// Navigation requests of an interaction: the go from its start to its
// submission or direct activation, the pending go and the pending prev,
// navigation states and their handles, and the go's response handlers.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/core/wml/activation.h"

inline constexpr int32_t kGoFile = 47809;
inline constexpr int32_t kSubmitFile = 47800;

// Request flags of an action.
inline constexpr uint8_t kRequestFlagRepost = 0x20;
inline constexpr uint8_t kRequestFlagStoreHome = 0x02;
// A request of the user interface, a typed address or a built-in page:
// built-in addresses are open to it.
inline constexpr uint8_t kRequestFlagInternalAccess = 0x08;
// A request that steps through the history.
inline constexpr uint8_t kRequestFlagHistoryStep = 0x01;
// Content type flags and ids.
inline constexpr uint32_t kContentOwnPage = 0x20;
inline constexpr uint32_t kContentStreamed = 0x1000;
inline constexpr uint32_t kContentHandler = 0x800;
inline constexpr uint32_t kContentImageAudio = 0x08;
inline constexpr uint32_t kContentOwnPageObject = 0x04;
inline constexpr uint32_t kContentRevalidate = 1u << 22;
inline constexpr uint32_t kContentNoStore = 0x01;
inline constexpr uint32_t kContentNoTransfer = 0x02;
inline constexpr uint32_t kContentDm = 2;
inline constexpr uint32_t kContentCacheOp = 4;
inline constexpr uint32_t kContentConnectivity = 5;
inline constexpr uint32_t kContentWml = 9;
inline constexpr uint32_t kContentWmlScript = 10;
inline constexpr int kErrorCompiledWml = 22;
// Device resources of the built-in image page.
inline constexpr int kResourceObjectPage = 20626;
inline constexpr int kResourceImagePage = 20575;

// Navigation states.
void NavStateRelease(WMLNavState* state);
void NavStateAddUse(WMLNavState* state);
void NavStateLoadCurrent(HZN32MID iMID, WMLNavState* state);
// The state shows the interaction's document again and, on arrival,
// performs the action of type `kind` (0 none, 1 back, 25 reload, 31 go to
// the address handle `argument`).
int NavStateLoad(HZN32MID iMID, WMLNavState* state, uint32_t kind, HZN32MID argument);

// Request submission into the page request group; 0 when the request
// manager took it.
int NavRequestSubmit(HZN32MID action);

// A go to `url` as the navigation layer builds it: a new history entry
// that fires onenterforward. `body` is a POST body (kNoMID for a GET);
// `reload` sets the reload bit. Takes no uses of the arguments.
void InteractionGo(HZN32MID iMID, const char* url, HZN32MID body, int reload);
// The same with request flags (the internal-access flag for the user
// interface's and the built-in pages' gos).
void InteractionGoFlagged(HZN32MID iMID, const char* url, HZN32MID body, int reload, uint8_t requestFlags);
// A prev as the navigation layer builds it: back one entry, with the
// entry's document at hand; 0 when there is no entry before the shown one.
int InteractionPrev(HZN32MID iMID);
// A step through the history of the current context by `entryStep`
// entries (negative: older); 1 when started, 0 when there is no entry.
int InteractionHistoryJump(HZN32MID iMID, int entryStep);
// Takes the state's and the action's uses.
void InteractionStartGo(HZN32MID iMID, WMLNavState* state, HZN32MID action);
void InteractionCancelGo(HZN32MID iMID);
// Binds an interaction to an action (kNoMID unbinds); the one bound before
// is notified and, with `release`, loses the action's use.
void ActionSetInteraction(HZN32MID action, HZN32MID iMID, int release);
void InteractionClearGo(HZN32MID iMID);
// Ends the interaction's pending go, when one is pending.
void NavGoFinish(HZN32MID iMID);
// Hands a response to the content handler of its type.
void ContentToHandler(HZN32MID action);
void InteractionStopNavigation(HZN32MID iMID);
void ChildrenClose(int endGroup);

// The pending prev.
int InteractionSetPendingPrev(HZN32MID iMID, const WMLNavState* state, HZN32MID action);
int InteractionRestartPrev(HZN32MID iMID);
void InteractionClearPendingPrev(HZN32MID iMID);

// The go's response handlers.
void GoStatus(HZN32MID action, int status);
void GoComplete(HZN32MID action, int status, HZN32MID headers);
void GoError(HZN32MID action, int error, HZN32MID headers);
// The go stream table: streamed and handler content into a plug-in.
int GoStreamStart(HZN32MID action, int status, HZN32MID headers);
int GoStreamData(HZN32MID action, HZN32MID data);
void GoStreamEnd(HZN32MID action);
// `headers` is the response header list (kept by the caller).
void GoDeliver(HZN32MID iMID, HZN32MID action, HZN32MID headers);
// With `typeOnly` the document part holds only the content type.
void GoDeliverPart(HZN32MID iMID, HZN32MID action, HZN32MID headers, int typeOnly);
void GoActivate(HZN32MID iMID);
void GoNoContent(HZN32MID iMID);
void GoHandOver(HZN32MID child, HZN32MID action);
// Delivers a response-cache entry's document for the pending go.
void GoCachedDocument(HZN32MID iMID, uint32_t entry);
extern const KitBlockTable kGoBlockTable;
extern const KitStreamTable kGoStreamTable;
