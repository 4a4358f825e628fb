// The WML interaction: one browsing context of the kit (shown document,
// variables, history stacks, pending navigation, children). The record
// lives in a handle; every field is a 32-bit word or smaller, handles are
// kept as their index.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"

inline constexpr int kMaxChildrenIMID = 8;
inline constexpr int32_t kInteractionFile = 47803;
inline constexpr uint32_t kGoSerialStep = 0xDEADBEEFu;

// Owner callbacks.
using InteractionOwnerReleaseFn = void (*)(uint32_t ownerData);
using InteractionNotifyFn = void (*)(uint32_t ownerData, uint32_t value);
using InteractionNavigateFn = int (*)(uint32_t ownerData, HZN32MID iMID, HZN32MID url);
using InteractionEndFn = void (*)(uint32_t ownerData);

// Tree flags.
inline constexpr uint8_t kTreeNew = 0x80;
inline constexpr uint8_t kTreeFlagged = 0x08;
// The owner asks for the root's return step when this child closes.
inline constexpr uint8_t kTreeOwnerReturn = 0x04;
// Display-mode flags.
inline constexpr uint8_t kDisplayDialog = 0x80;
inline constexpr uint8_t kDisplayFirstCardDialog = 0x40;
inline constexpr uint8_t kDisplayFull = 0x20;
// State flags.
inline constexpr uint8_t kStateKeepsHistory = 0x80;
inline constexpr uint8_t kStateChild = 0x40;
inline constexpr uint8_t kStateClosing = 0x20;
inline constexpr uint8_t kStateActivating = 0x10;
inline constexpr uint8_t kStateRefreshed = 0x08;
inline constexpr uint8_t kStateSameEntry = 0x02;
inline constexpr uint8_t kStateFirstVisit = 0x01;
// Second state flags.
inline constexpr uint8_t kState2Forward = 0x80;
inline constexpr uint8_t kState2KeepActions = 0x40;
inline constexpr uint8_t kState2Reactivated = 0x20;

struct InteractionUserCounters {
  int16_t imageCount;
  int16_t imageRequestCount;
  int16_t pluginStarts;
  int16_t cssRequestCount;
};

// Pending navigation requests.
struct InteractionRequests {
  uint32_t goFlags;         // go.public.pendingP and the others
  KitMID goState;           // the pending go navigation state
  KitMID pendingActionMID;  // go.private.pendingActionMID
  KitMID goTarget;          // the interaction the pending go action holds
  uint32_t prevFlags;
  KitDocInfo prevDocument;  // the pending prev's document part
  KitMID prevState;
  KitMID prevAction;
  KitMID authHeaders;  // "Authorization" and "x-up-proxy-ba-realm" of responses
};
inline constexpr uint32_t kGoPending = 0x1;
inline constexpr uint32_t kGoAwaitingResponse = 0x2;
inline constexpr uint32_t kGoRetry = 0x4;
inline constexpr uint32_t kGoStoreHome = 0x8;
inline constexpr uint32_t kGoTargetsHome = 0x20;
inline constexpr uint32_t kGoHomeAsked = 0x40;
// The delivered go is a home navigation.
inline constexpr uint32_t kGoHome = 0x80;
// Prev flags.
inline constexpr uint32_t kPrevHandOver = 0x80;
inline constexpr uint32_t kPrevRestarted = 0x40;
inline constexpr uint32_t kPrevPending = 0x20;

struct InteractionScript {
  KitMID actionSet;
  uint32_t runningP;
  KitMID fetchActionMID;
  KitMID binding;
};

// The shown document; zeroed as a whole when it is deactivated.
struct InteractionActivation {
  KitDocInfo currentDoc;
  KitMID actionDoc;
  KitRequestDesc request;
  KitDocInfo savedDoc;          // the initiating document
  KitRequestDesc savedRequest;  // and its request
  uint32_t activationId;
  uint32_t visit;
  uint32_t windowKind;
  uint8_t flags;  // public.currentP and the others
  uint8_t flags2;
  uint8_t flags3;
  uint8_t reserved;
  KitMID currentDocumentMID;
  KitMID secondDeck;
  uint32_t deckReader;
  uint32_t requestKey;
  KitMID fragment;
  KitMID currentVarsMID;
  KitMID baseUrl;
  KitMID altUrl;  // the alternative URL of the shown document part
  uint32_t card;
  KitMID eventTable;
  uint32_t timerElement;
  KitMID timerVarName;
  KitMID refreshUrl;
  uint32_t timerDelay;
  KitRequestDesc saved;  // the previous entry's request
  KitMID initiatingEntity;
  uint32_t initiatingData[2];
};
// First flags byte.
inline constexpr uint8_t kActivationCurrent = 0x80;
inline constexpr uint8_t kActivationTimerOn = 0x40;
inline constexpr uint8_t kActivationNoDisplay = 0x20;
inline constexpr uint8_t kActivationHdml = 0x10;
inline constexpr uint8_t kActivationNested = 0x08;
inline constexpr uint8_t kActivationHome = 0x04;
inline constexpr uint8_t kActivationNoCards = 0x02;
// Second flags byte.
inline constexpr uint8_t kActivationErrorPage = 0x80;
inline constexpr uint8_t kActivationDocBit6 = 0x40;
inline constexpr uint8_t kActivationTrusted = 0x20;
inline constexpr uint8_t kActivationFragmentNotFound = 0x10;
inline constexpr uint8_t kActivationFirstCard = 0x08;
inline constexpr uint8_t kActivationEnteredForward = 0x04;
inline constexpr uint8_t kActivationEnteredBackward = 0x02;
// Third flags byte.
inline constexpr uint8_t kActivationPrevValid = 0x80;
inline constexpr uint8_t kActivationInitiating = 0x40;
inline constexpr uint8_t kActivationInitiatingBit6 = 0x20;

struct navWMLInteraction {
  // Tree and owner.
  KitMID children[kMaxChildrenIMID];
  uint32_t childType;
  uint32_t ownerData;
  KitFn<InteractionOwnerReleaseFn> ownerRelease;
  KitFn<InteractionNotifyFn> notify;
  KitFn<InteractionNavigateFn> navigate;
  KitFn<InteractionEndFn> end;
  KitMID vars;
  uint8_t treeFlags;
  uint8_t displayFlags;
  uint16_t reserved;
  uint32_t returnTag;
  InteractionUserCounters user;
  KitMID pluginInfoMID;
  // History.
  KitMID stableContextsMID;
  KitMID processContextsMID;
  int16_t stableContextIndex;
  int16_t stableHistoryIndex;
  int16_t currentProcessContextIndex;
  int16_t currentProcessHistoryIndex;
  int16_t deltaStableTop;
  int16_t deltaStableBottom;
  int16_t deltaProcessTop;
  int16_t deltaProcessBottom;
  KitReleaseState walkHook;
  // Identities of the entries trimmed since the last begin or commit.
  KitMID trimmedMID;
  // State bytes and counters.
  uint8_t state;
  uint8_t state2;
  uint8_t tasksPerformed;
  uint8_t eventDepth;
  uint8_t enterForwardChain;
  uint8_t reserved2[3];
  uint32_t goSerial;
  uint32_t goStage;
  KitMID homeUrl[2];
  KitDocInfo homeDoc;
  InteractionRequests go;
  InteractionScript script;
  InteractionActivation activation;
};

// The record of a handle (valid while nothing allocates, or while locked).
inline navWMLInteraction* WI(HZN32MID iMID) { return static_cast<navWMLInteraction*>(HZN32GetMIDData(iMID)); }

// Life cycle.
HZN32MID InteractionNew(int keepsHistory, int child, uint32_t ownerData, InteractionOwnerReleaseFn ownerRelease,
                        InteractionNotifyFn notify, InteractionNavigateFn navigate, HZN32MID url);
void InteractionIncUseCount(HZN32MID iMID);
void InteractionDecUseCount(HZN32MID iMID);

// A use of an interaction for the duration of a step.
class InteractionUse {
 public:
  explicit InteractionUse(HZN32MID iMID) : mid_(iMID) { InteractionIncUseCount(mid_); }
  ~InteractionUse() { InteractionDecUseCount(mid_); }
  InteractionUse(const InteractionUse&) = delete;
  InteractionUse& operator=(const InteractionUse&) = delete;

 private:
  HZN32MID mid_;
};

// A use of an interaction with its record locked in place, for the
// duration of a step.
class InteractionHold {
 public:
  explicit InteractionHold(HZN32MID iMID) : use_(iMID), lock_(iMID) {}

 private:
  InteractionUse use_;
  HZN32Lock lock_;
};
void InteractionReleaseCallback(HZN32MID iMID);
// The end routine: runs when a go of the interaction fails and when it
// leaves its child slot.
void InteractionSetEnd(HZN32MID iMID, InteractionEndFn end);

// Tree.
HZN32MID InteractionGetRoot();
// Installs `iMID` as the root (with a use), releasing a previous one.
void InteractionSetRoot(HZN32MID iMID);
HZN32MID InteractionGetChild(int type);
// Installs `iMID` as the child of `type` (kNoMID: none); the child it
// replaces is notified and its end routine runs.
HZN32MID InteractionSetChild(int type, HZN32MID iMID, int release);
int InteractionAnyChildFlagged();
int InteractionAnyChildInstalled();
using InteractionVisitFn = uint32_t (*)(HZN32MID iMID, const void* order, void* user);
uint32_t InteractionTreeWalk(HZN32MID iMID, const void* order, InteractionVisitFn visit, void* user);
using InteractionMapFn = HZN32MID (*)(HZN32MID iMID);
HZN32MID InteractionTreeFind(HZN32MID iMID, const void* order, InteractionMapFn map);
HZN32MID ChildCreate(int type, HZN32MID url);
// The end of a child made by ChildCreate (its type as owner data): the
// window manager is told. An end installed over it calls it too.
void ChildEndNotify(uint32_t ownerData);
// The child types in install order, oldest first; returns the count.
int InteractionChildOrder(int types[kMaxChildrenIMID]);

// Navigation bookkeeping.
void InteractionStepGoSerial(HZN32MID iMID);
uint32_t InteractionGeneration(HZN32MID iMID);

// Queries.
struct WMLActivation;
int InteractionWindowKind(HZN32MID iMID, WMLActivation* entry);
int InteractionIsBusy(HZN32MID iMID);

// Releases the shown document's handles and zeroes the activation part.
void InteractionDeactivate(HZN32MID iMID);
