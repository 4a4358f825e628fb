// Event and task binding: what a card's arrival runs (variables set by the
// navigating task, its effect on the history contexts, the arrival event),
// the card's event table, timer and deck refresh, and the limits that end
// chains of automatic tasks.
#pragma once

#include <string>

#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"

inline constexpr int32_t kBindingFile = 47801;
inline constexpr int32_t kTimerFile = 47802;

inline constexpr uint32_t kActionOnExit = 31;
inline constexpr uint32_t kActionOnThrow = 32;
inline constexpr int kEventOnEnterBackward = 28;
inline constexpr int kEventOnEnterForward = 29;
inline constexpr int kEventOnTimer = 30;
inline constexpr int kEventTableSize = 39;

// Loop limits of automatic tasks.
inline constexpr int kMaxEventDepth = 46;
inline constexpr int kMaxEnterForwardChain = 11;

// What the arrival of a task at a card runs.
struct WMLEventBinding {
  uint32_t taskAction;
  uint32_t eventElement;
  uint32_t deckLength;
  KitMID values;
  KitMID exceptionName;
  uint32_t eventIndex;
  uint32_t actionType;
  KitMID actionArgument;
};

// A task's effect on the history contexts.
inline constexpr uint8_t kEffectExit = 0x80;
inline constexpr uint8_t kEffectExitChildOnly = 0x40;
inline constexpr uint8_t kEffectResetProcess = 0x20;
inline constexpr uint8_t kEffectHome = 0x10;
inline constexpr uint8_t kEffectDollarMark = 0x08;
inline constexpr uint8_t kEffectByContexts = 0x04;
inline constexpr uint8_t kEffectKeep = 0x02;
struct WMLContextEffect {
  uint8_t flags;
  uint8_t reserved;
  int16_t step;
  KitMID dataMID;
  uint32_t dataWord;
};

void InteractionSetVar(HZN32MID iMID, const char* name, const char* value);
void InteractionClearVars(HZN32MID iMID);
void InteractionApplySetvars(HZN32MID iMID, HZN32MID values, HZN32MID names);
void InteractionMergeVars(HZN32MID iMID, HZN32MID list);
void InteractionClearAllVars(HZN32MID iMID);
void InteractionUnsetVar(HZN32MID iMID, const char* name);
// The text with each variable reference the deck readers keep ("$(name)",
// "$(name:escape)", "$(name:unesc)") replaced by the value of the page's
// variable (escaped or unescaped as asked; empty when unset).
std::string InteractionSubstituteVars(HZN32MID iMID, const std::string& text);
int InteractionHasNewContext(HZN32MID iMID);
void InteractionNewContext(HZN32MID iMID);
int InteractionApplyContextEffect(HZN32MID iMID, const WMLContextEffect* effect, int* exitOut, int skip);
int InteractionRunEventBinding(HZN32MID iMID, const WMLEventBinding* binding);
// The arrival under the loop limits: runs the binding, or shows
// "internal:loop" when a limit is reached; a card that stays on screen
// resets the counters and commits the history. `backward` tells the
// direction of the navigation, `home` its home bit.
void InteractionBindArrival(HZN32MID iMID, const WMLEventBinding* binding, int backward, int home);
void InteractionBuildEventTable(HZN32MID iMID);
void InteractionSetupTimer(HZN32MID iMID);
void InteractionSetTimerDelay(HZN32MID iMID, uint32_t milliseconds);
void InteractionReadMarkers(HZN32MID iMID);
