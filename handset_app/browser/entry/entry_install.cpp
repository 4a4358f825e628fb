// The engine's entries in the kit's neighbour table. The porting layer's
// modes and the window manager pass the locked record as `entry`.
#include <algorithm>
#include <cstring>

#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/entry/entry_modes.h"
#include "handset_app/browser/entry/text_entry.h"

namespace {

// The timer function of the multi-tap cycle.
constexpr uint32_t kCycleTimerFunc = 9;
constexpr int kListMax = 10;

TextEntry* E(void* entry) { return static_cast<TextEntry*>(entry); }

// The labels of the last mode list, valid until the next.
char g_listNames[kListMax][kEntryLabelBytes];
char g_indicator[kEntryLabelBytes];

void ModeList(void* entry, int* count, const char** names, int32_t* modes) {
  TextEntry* e = E(entry);
  int n = count != nullptr ? std::min(*count, kListMax) : 0;
  HZN32MID labels[kListMax] = {};
  uint16_t flags[kListMax] = {};
  int16_t icons[kListMax] = {};
  if (EntryEnumModes(e, nullptr, &n, 1, icons, labels, flags, e->creationFlags) != 1) n = 0;
  for (int k = 0; k < n; ++k) {
    const char* text = labels[k] != kNoMID ? static_cast<const char*>(HZN32GetMIDData(labels[k])) : "";
    const size_t len = strnlen(text, kEntryLabelBytes - 1);
    std::memcpy(g_listNames[k], text, len);
    g_listNames[k][len] = '\0';
    if (labels[k] != kNoMID) DocMemDecUseCount(labels[k]);
    if (names != nullptr) names[k] = g_listNames[k];
    if (modes != nullptr) modes[k] = flags[k];
  }
  if (count != nullptr) *count = n;
}

const char* ModeIndicator(void* entry, const void* mode, int caps, int32_t* indicator, int request) {
  const auto* m = static_cast<const EntryModeRecord*>(mode);
  if (m == nullptr || caps < 0 || caps > 2) {
    if (indicator != nullptr) *indicator = -1;
    return nullptr;
  }
  TextEntry* e = E(entry);
  const int32_t shift = e->shift;
  const int32_t caps0 = e->capsLock;
  EntrySetShiftState(e, caps);
  EntryLabels labels{};
  int16_t icon = kModeNoIcon;
  ModeInfoDefault(e, m, &labels, request, &icon);
  e->shift = shift;
  e->capsLock = caps0;
  if (indicator != nullptr) *indicator = icon;
  if (request <= 0) return nullptr;
  std::memcpy(g_indicator, labels.text[1], sizeof g_indicator);
  return g_indicator;
}

}  // namespace

void TextEntryInstall() {
  TextEntryReset();
  TimerFuncInstall(kCycleTimerFunc, EntryCycleTimeout);
  BrowserNeighbours n = browser_Neighbours();
  n.EntryInsertText = [](void* entry, const char* text, int length, int overwrite) {
    return EntryInsertText(E(entry), EntryGetCursorPtr(E(entry)), text, length, overwrite ? 0 : 1);
  };
  n.EntryStepCursor = [](void* entry, int forward) { return EntryStepCursor(E(entry), forward); };
  n.EntryDeleteChars = [](void* entry, char* position, int count) { return EntryDeleteChars(E(entry), position, count); };
  n.EntryGetCharCount = [](void* entry) { return static_cast<int32_t>(E(entry)->charCount); };
  n.EntryGetShift = [](void* entry) { return E(entry)->shift; };
  n.EntryGetCapsState = [](void* entry) { return EntryGetShiftState(E(entry)); };
  n.EntryGetMode = [](void* entry) { return static_cast<int32_t>(E(entry)->mode); };
  n.EntryIsFull = [](void* entry) { return E(entry)->full; };
  n.EntryGetCreateMode = [](void* entry) { return E(entry)->createMode; };
  n.EntryGetMaxChars = [](void* entry) { return static_cast<int32_t>(static_cast<int16_t>(E(entry)->maxChars)); };
  n.EntryGetUpdateFlag = [](void* entry) { return E(entry)->redraw; };
  n.EntryInsertsNext = [](void* entry) { return EntryInsertsNext(E(entry)); };
  n.EntryIsCycling = [](void* entry) { return E(entry)->cycling; };
  n.EntryGetModeFlags = [](void* entry) { return static_cast<int32_t>(EntryGetModeFlags(E(entry))); };
  n.EntryFormatCursor = [](void* entry) { return static_cast<int32_t>(EntryFormatClassAtCursor(E(entry))); };
  n.EntryGetModeIndicator = [](void* entry) { return ModeCallInfo(E(entry), nullptr, 0, nullptr); };
  n.EntryGetCursorPtr = [](void* entry) { return EntryGetCursorPtr(E(entry)); };
  n.EntryGetFieldType = [](void* entry) -> const void* { return EntryGetFieldType(E(entry)); };
  n.EntryGetFormat = [](void* entry) { return EntryGetFormat(E(entry)); };
  n.EntryGetSecondText = [](void* entry) { return EntryGetName(E(entry)); };
  n.EntryGetBuffer = [](void* entry) { return EntryGetBuffer(E(entry)); };
  n.EntrySetShift = [](void* entry, int32_t value) { EntrySetShift(E(entry), value); };
  n.EntrySetCapsState = [](void* entry, int32_t value) { EntrySetShiftState(E(entry), value); };
  n.EntrySetFull = [](void* entry, int32_t value) { E(entry)->full = value; };
  n.EntrySetCanDelete = [](void* entry, int32_t value) { E(entry)->acceptable = value; };
  n.EntrySetMaxLength = [](void* entry, int32_t value) { EntrySetMaxLength(E(entry), value); };
  n.EntrySetInsertMode = [](void* entry, int32_t value) { EntrySetInsertMode(E(entry), value); };
  n.EntrySetInsertNext = [](void* entry, int32_t value) { E(entry)->insertNext = value; };
  n.EntrySetCycling = [](void* entry, int32_t value) { E(entry)->cycling = value; };
  n.EntrySetCursor = [](void* entry, char* position) { EntrySetCursor(E(entry), position); };
  n.EntryResetMode = [](void* entry) { EntryResetMode(E(entry)); };
  n.EntryCommitPending = [](void* entry, int flag) {
    EntryCommitPending(E(entry), flag);
    return 1;
  };
  n.EntryInvalidate = [](void* entry) { EntryInvalidate(E(entry)); };
  n.EntryGetModeList = ModeList;
  n.EntrySelectModeByName = [](void* entry, const char* name) { return EntrySelectModeByNameRecord(E(entry), name); };
  n.EntryInsertString = [](void* entry, const char* text) { return EntryInsertStringRecord(E(entry), text, 0); };
  n.EntryFocusCommandState = [](void* entry, int command) {
    return EntryCommandAvailableRecord(E(entry), static_cast<uint32_t>(command));
  };
  n.EntryHandleKey = [](void* entry, int key) {
    return EntryHandleEventRecord(E(entry), EntryEvent{kEntryEventKey, 0, static_cast<uint32_t>(key)});
  };
  n.EntryIsUrlField = [](void* entry) { return EntryIsUrlField(E(entry)); };
  n.EntryCountChars = EntryCountChars;
  n.EntryCharIndexOf = EntryCharIndexOf;
  n.EntryCharBytes = TextBytesOfChars;
  n.EntrySkipChars = TextSkipChars;
  n.EntryWordBoundary = TextFindWordBoundary;
  n.StrLen16 = StrLen16;
  n.EntryCharToCode = EntryCharToCode;
  n.EntryCbModeIndicator = ModeIndicator;
  n.EntryCbModeValue = [](void* entry, const void*) { return static_cast<int32_t>(ModeCallFlags(E(entry))); };
  n.FieldTypeCopyText = [](void* entry, char* buffer, int length) {
    if (buffer == nullptr || length <= 0) return 0;
    int cursor = 0;
    TextCopyCut(static_cast<uint16_t>(std::min(length, 0xffff)), buffer, EntryGetBuffer(E(entry)), &cursor, 0);
    return static_cast<int>(std::strlen(buffer));
  };
  n.EntryModeAllowed = [](void* entry, const void* mode) {
    return static_cast<int>(
        EntryModeAllowed(E(entry), E(entry)->typeData, static_cast<const EntryModeRecord*>(mode), 0));
  };
  n.EntryCreate = [](uint16_t flags, uint32_t fieldType, const char* format, const char* name, int16_t maxLength) {
    return EntryCreate(flags, fieldType, format, name, 0, 0, maxLength);
  };
  n.EntryDestroy = EntryDestroy;
  n.EntryActivate = [](HZN32MID entry, int on) {
    if (on) {
      EntryActivate(entry);
      EntryActivateMode(entry, 1);
    } else {
      EntryActivateMode(entry, 0);
      EntryDeactivate(entry);
    }
  };
  n.EntryHandleEvent = [](HZN32MID entry, uint16_t eventClass, uint32_t code) {
    return EntryHandleEvent(entry, EntryEvent{eventClass, 0, code});
  };
  n.EntrySetText = EntrySetText;
  n.EntryGetFormattedText = [](HZN32MID entry) { return EntryGetFormattedText(entry, 1); };
  n.EntryGetTextAndCursor = [](HZN32MID entry) { return EntryGetTextAndCursor(entry, nullptr); };
  n.EntryGetInfo = [](HZN32MID entry, char* out, int size) { EntryGetInfo(entry, out, size, nullptr); };
  n.EntryRecord = [](HZN32MID entry) -> void* { return entry != kNoMID ? HZN32GetMIDData(entry) : nullptr; };
  browser_InstallNeighbours(n);
}
