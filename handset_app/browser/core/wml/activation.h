// Document activation: a navigation's effects on the history stacks, the
// current entry's document taken into the interaction, card selection,
// the card's events and timer, the title, the arrival task chain and the
// history commit; deactivation and re-activation.
#pragma once

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/core/wml/binding.h"

struct WMLActivation;

// Device resources: the empty document and the untitled card's text.
inline constexpr int kResourceEmptyDocument = 20605;
inline constexpr int kResourceUntitled = 6410;
inline constexpr int kTitleMaxChars = 30;
inline constexpr uint8_t kRequestPost = 1;

// The history step of a navigation.
inline constexpr uint8_t kStepClearVars = 0x80;
inline constexpr uint8_t kStepBackFirst = 0x40;
inline constexpr uint8_t kStepRefresh = 0x20;
inline constexpr uint8_t kStepNewContext = 0x10;
struct WMLHistoryStep {
  int16_t step;
  uint8_t stepFlags;
  uint8_t truncate;
  KitRequestDesc request;
  KitMID fragment;
  KitMID pageObject;
  KitMID vars;  // merged into the variables
};

// The navigation state a navigation hands to the activation.
inline constexpr uint8_t kNavKeepActions = 0x80;
inline constexpr uint8_t kNavExit = 0x20;
inline constexpr uint8_t kNavNoFallback = 0x10;
inline constexpr uint8_t kNavReactivateOnly = 0x08;
inline constexpr uint8_t kNavStepInvalid = 0xFF;
struct WMLNavState {
  KitDocInfo doc;
  uint8_t flags;
  uint8_t contextStep;  // with historyStep: 255 marks the state invalid
  uint8_t historyStep;
  uint8_t requestType;
  uint32_t effectElement;
  uint16_t deckCheck;
  uint16_t reserved;
  WMLContextEffect context;
  WMLHistoryStep history;
  WMLEventBinding events;
  KitMID responseHeaders;  // the delivered response's header list
};

void InteractionActivate(HZN32MID iMID, WMLNavState* state);
void InteractionReactivate(HZN32MID iMID);
void InteractionActivateDocument(HZN32MID iMID, const KitDocInfo* previous);
void InteractionLoadDocument(HZN32MID iMID, int contextIndex, int historyIndex);
void InteractionLoadPreviousRequest(HZN32MID iMID, int contextIndex, int historyIndex);
void InteractionLoadInitiating(HZN32MID iMID, int contextIndex);
// Returns the step as applied (a go to the shown entry becomes 0).
int InteractionApplyHistoryStep(HZN32MID iMID, const WMLHistoryStep* step, const WMLNavState* state);
void InteractionActivationEnd(HZN32MID iMID);
void RootReactivate();
int RequestsMatch(const WMLActivation* entry, const KitRequestDesc* request, HZN32MID fragment);

// The request key of a request: its type, for a POST with a body 1 + the
// CRC-32 of the body.
uint32_t RequestKey(uint8_t type, HZN32MID body);
// Error pages and trusted download URLs.
int UrlIsErrorPage(const char* url);
int UrlIsTrustedDownload(const char* url);

HZN32MID InteractionGetUrlMID(HZN32MID iMID);
HZN32MID InteractionGetEffectiveUrlMID(HZN32MID iMID);
