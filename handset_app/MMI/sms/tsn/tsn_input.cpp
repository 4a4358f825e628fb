#include "handset_app/MMI/sms/tsn/tsn_input.h"

#include <algorithm>

#include "handset_app/MMI/sms/tsn/tsn_adapter.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/MMI/sms/tsn/tsn_editor.h"
#include "handset_app/MMI/sms/tsn/tsn_trace.h"
#include "handset_app/PROT/spv/edp/edp4_state.h"
#include "handset_app/PROT/spv/edp/p9_layer.h"
#include "handset_app/charset/cnv_text.h"

uint16_t TsnWordStart = 0;

namespace {

const TsnEditorInput kPredictive{p9_GetTextBuffer,          p9_GetTextLength,         p9_GetCursorPosition,
                                 p9_GetWordLength,          edp_GetCurrentInputModule, edp_GetLastInputModule,
                                 p9_ClearCurrentWord};
TsnEditorInput g_input = kPredictive;

constexpr uint16_t kBlank = ' ';
constexpr uint16_t kNoGsm7 = 0xFFFF;
constexpr uint16_t kKeyUp = 47, kKeyDown = 53, kKeyLeft = 59, kKeyRight = 61;
constexpr uint32_t kEventBack = 46;
constexpr uint8_t kTessanModule = 2;

// One call: the editor's state at entry and what the call decided.
struct Call {
  const uint16_t* text;
  uint16_t textLen, curPos, wordLen;
  uint8_t curModule, lastModule;
  bool reset = false;
  bool noGsm7 = false;

  uint16_t At(uint16_t i) const { return text != nullptr && i < textLen ? text[i] : 0; }
  // The characters [from, from + n) of the editor's text, cut to the text.
  const uint16_t* Span(uint16_t from, uint16_t* n) const {
    if (text == nullptr || from >= textLen) {
      *n = 0;
      return nullptr;
    }
    *n = std::min<uint16_t>(*n, static_cast<uint16_t>(textLen - from));
    return text + from;
  }
};

void Insert(Call& c, const uint16_t* text, uint16_t n, uint8_t composing) {
  for (uint16_t i = 0; text != nullptr && i < n; ++i)
    if (ucs2_ToGsm7Code(text[i]) == kNoGsm7) c.noGsm7 = true;
  tsn_InsertText(text, n, composing);
}
void InsertChar(Call& c, uint16_t ch, uint8_t composing) { Insert(c, &ch, 1, composing); }
// The whole of a longer text, 50 characters at a time.
void InsertAll(Call& c, const uint16_t* text, uint16_t n) {
  for (uint16_t at = 0; at < n; at = static_cast<uint16_t>(at + kTsnInsertChars))
    Insert(c, text + at, std::min<uint16_t>(kTsnInsertChars, static_cast<uint16_t>(n - at)), 0);
}
// The last word again: OldWordLen characters at its start.
void InsertWord(Call& c, uint8_t composing) {
  uint16_t n = TsnKeyTracking.oldWordLen;
  const uint16_t* w = c.Span(TsnWordStart, &n);
  Insert(c, w, n, composing);
}

uint16_t Check(const Call& c, uint8_t clear, const uint16_t* previous, uint16_t length) {
  const uint8_t check = c.noGsm7 ? 1 : TsnBlockState.isLast;
  return Tsn_ClientBlockInput(check, clear, previous, length);
}

uint16_t Refuse(Call& c) {
  g_input.clear_word();
  c.reset = true;
  return kTsnInputRefused;
}
void Reset(Call& c) {
  g_input.clear_word();
  c.reset = true;
}

bool Empty() { return TsnMsgSize.nbTpdu == 1 && TsnMsgSize.numByte == 0; }

// After a delete: the size again while in the last segment, refused when full.
uint16_t LastSegmentCheck(Call& c) {
  if (TsnBlockState.isLast != 1) return 0;
  tsn_CheckMsgSize();
  return TsnBlockState.block != 0 ? Refuse(c) : 0;
}

// A committed multi-tap character replaces the one the engine holds.
void CommitPrevious(Call& c, uint16_t preChar) {
  if (preChar == 0) return;
  tsn_DeleteChars(1);
  InsertChar(c, preChar, 0);
}

uint16_t WordCandidate(Call& c) {
  tsn_DeleteChars(TsnKeyTracking.oldWordLen);
  uint16_t n = c.wordLen;
  const uint16_t* w = c.Span(static_cast<uint16_t>(c.curPos - std::min(c.wordLen, c.curPos)), &n);
  Insert(c, w, n, 0);
  const uint16_t r = Tsn_ClientBlockInput(1, static_cast<uint8_t>(c.wordLen), w, n);
  Reset(c);
  return r != 0 ? kTsnInputRefused : 0;
}

uint16_t WholeText(Call& c) {
  InsertAll(c, c.text, c.textLen);
  const uint16_t r = Check(c, static_cast<uint8_t>(c.textLen & 0xFF), nullptr, 0);
  Reset(c);
  return r != 0 ? kTsnInputRefused : 0;
}

uint16_t SegmentBack(Call& c, bool resetWhenEmpty) {
  if (TsnMsgSize.numByte == 0) {
    TsnMsgSize.nbTpdu = 1;
    TsnMsgSize.numByte = 0;
    if (resetWhenEmpty) Reset(c);
    return kTsnInputRefused;
  }
  tsn_EngineMessage(kEventBack, 0, 0);
  return LastSegmentCheck(c);
}

uint16_t CharacterModules(Call& c, uint16_t action, uint16_t key, uint8_t keyPress, uint16_t preChar) {
  switch (action) {
    case 1: {
      if (preChar != 0) {
        CommitPrevious(c, preChar);
        if (Check(c, 1, nullptr, 0) != 0) return Refuse(c);
      }
      if (c.curPos == 0) return 0;
      const uint16_t ch = c.At(static_cast<uint16_t>(c.curPos - 1));
      if (ch != kBlank) {
        InsertChar(c, ch, c.wordLen > 0 ? 1 : 0);
        return Check(c, 1, nullptr, 0) != 0 ? Refuse(c) : 0;
      }
      InsertChar(c, ch, 0);
      if (Check(c, 1, nullptr, 0) != 0) return Refuse(c);
      Reset(c);
      return 0;
    }
    case 2:
      if (c.lastModule >= kTsnWordModules && TsnKeyTracking.oldWordLen > 0) {
        tsn_DeleteChars(TsnKeyTracking.oldWordLen);
        InsertWord(c, 0);
      } else {
        CommitPrevious(c, preChar);
      }
      Reset(c);
      return 0;
    case 3:
      tsn_CheckMsgSize();
      if (Empty()) {
        Reset(c);
        return kTsnInputRefused;
      }
      if (key == kTsnKeyClear) tsn_DeleteChars(keyPress == kTsnLongPress ? c.textLen : 1);
      return LastSegmentCheck(c);
    case 4:
      CommitPrevious(c, preChar);
      tsn_CursorKey(key, 0);
      Reset(c);
      return 0;
    case 8:
      if (TsnKeyTracking.oldCurPos > 0) {
        tsn_DeleteChars(1);
        InsertChar(c, c.At(static_cast<uint16_t>(TsnKeyTracking.oldCurPos - 1)), 0);
      }
      Reset(c);
      return 0;
    case 9: return SegmentBack(c, true);
    case 11: {
      if (c.textLen == 0 || c.curPos == 0) return 0;
      tsn_DeleteChars(1);
      InsertChar(c, c.At(static_cast<uint16_t>(c.curPos - 1)), 1);
      if (Check(c, 1, &preChar, preChar != 0 ? 1 : 0) == 0) return 0;
      if (preChar != 0) InsertChar(c, preChar, 0);
      return Refuse(c);
    }
    default: return 0;
  }
}

uint16_t WordModules(Call& c, uint16_t action, uint16_t key, uint8_t keyPress, uint16_t preChar) {
  const uint16_t oldWord = TsnKeyTracking.oldWordLen;
  switch (action) {
    case 1: {
      if (c.wordLen == 0) {
        if (c.curPos == 0 && c.At(0) == kBlank) return 0;
        if (c.At(c.curPos) == kBlank) {
          tsn_DeleteChars(oldWord);
          InsertWord(c, 0);
        }
        if (c.curPos > 0) InsertChar(c, c.At(static_cast<uint16_t>(c.curPos - 1)), 0);
        if (Check(c, 1, nullptr, 0) != 0) return Refuse(c);
        g_input.clear_word();
        return 0;
      }
      const uint16_t start = static_cast<uint16_t>(c.curPos - std::min(c.wordLen, c.curPos));
      uint16_t n = c.wordLen;
      const uint16_t* word = c.Span(start, &n);
      if (oldWord == c.wordLen) {
        tsn_DeleteChars(start == TsnWordStart ? c.wordLen : static_cast<uint16_t>(c.wordLen - 1));
        Insert(c, word, n, 1);
      } else if (oldWord < c.wordLen) {
        tsn_DeleteChars(static_cast<uint16_t>(c.wordLen - 1));
        Insert(c, word, n, 1);
      } else {
        tsn_DeleteChars(oldWord);
        uint16_t before = start > TsnWordStart ? static_cast<uint16_t>(start - TsnWordStart) : 0;
        const uint16_t* head = c.Span(TsnWordStart, &before);
        Insert(c, head, before, 0);
        uint16_t m = c.wordLen;
        const uint16_t* last = c.Span(static_cast<uint16_t>(c.textLen - std::min(c.wordLen, c.textLen)), &m);
        Insert(c, last, m, 1);
        c.reset = true;
      }
      if (Tsn_ClientBlockInput(1, static_cast<uint8_t>(c.wordLen), word, n) != 0) return Refuse(c);
      TsnWordStart = start;
      return 0;
    }
    case 2: return CharacterModules(c, 2, key, keyPress, preChar);
    case 3: {
      tsn_CheckMsgSize();
      if (Empty()) return kTsnInputRefused;
      if (key == kTsnKeyClear && keyPress != kTsnLongPress) {
        if (c.wordLen == 0) {
          tsn_DeleteChars(1);
        } else {
          tsn_DeleteChars(oldWord);
          uint16_t n = c.wordLen;
          Insert(c, c.Span(static_cast<uint16_t>(c.curPos - std::min(c.wordLen, c.curPos)), &n), n, 1);
        }
      } else if (key == kTsnKeyClear) {
        tsn_DeleteChars(c.textLen);
      }
      return LastSegmentCheck(c);
    }
    case 4:
      if (oldWord > 0) {
        tsn_DeleteChars(oldWord);
        InsertWord(c, 0);
      }
      tsn_CursorKey(key, 1);
      Reset(c);
      return 0;
    case 8:
      tsn_DeleteChars(oldWord);
      InsertWord(c, 0);
      Reset(c);
      return 0;
    case 9: return SegmentBack(c, false);
    default: return 0;
  }
}

// One action of the current module's table; actions 5 to 7 are the same in
// both tables.
uint16_t ModuleAction(Call& c, uint16_t action, uint16_t key, uint8_t keyPress, uint16_t preChar) {
  switch (action) {
    case 5: return key == kTsnKeyAccept ? CharacterModules(c, 2, key, keyPress, preChar) : 0;
    case 6: return WordCandidate(c);
    case 7: return WholeText(c);
    default:
      return c.curModule < kTsnWordModules ? CharacterModules(c, action, key, keyPress, preChar)
                                           : WordModules(c, action, key, keyPress, preChar);
  }
}

}  // namespace

void tsn_SetEditorInput(const TsnEditorInput* input) { g_input = input != nullptr ? *input : kPredictive; }
const TsnEditorInput& tsn_EditorInput() { return g_input; }

void tsn_CursorKey(uint16_t key, uint8_t wordFlag) {
  uint32_t event = 0;
  switch (key) {
    case kKeyUp: event = wordFlag != 0 ? 6 : 4; break;
    case kKeyDown: event = wordFlag != 0 ? 7 : 5; break;
    case kKeyLeft: event = 8; break;
    case kKeyRight: event = 9; break;
    default: return;
  }
  tsn_ClientEvent(event, 0, 0);
}

uint16_t tsn_Ucs2StrLen(const uint16_t* text) {
  if (text == nullptr) return 0;
  uint16_t n = 0;
  while (text[n] != 0 && n < 0xFFFF) ++n;
  return n;
}

void tsn_Ucs2StrNCopy(uint16_t* out, const uint16_t* text, uint16_t n) {
  if (out == nullptr) return;
  uint16_t i = 0;
  for (; text != nullptr && i < n && text[i] != 0; ++i) out[i] = text[i];
  out[i] = 0;
}

extern "C" uint16_t TsnInputParser(uint16_t action, uint16_t key, uint8_t keyPress, uint16_t preChar) {
  TSN_TRACE("TsnInputParser(type:%d, Key:%d, KeyPress:%d, PreChar:%d)", action, key, keyPress, preChar);
  Call c{};
  c.text = g_input.text();
  c.textLen = static_cast<uint16_t>(std::min<uint32_t>(g_input.length(), 0xFFFF));
  if (c.text == nullptr) c.textLen = 0;
  c.curPos = static_cast<uint16_t>(std::min<uint32_t>(g_input.cursor(), c.textLen));
  c.wordLen = static_cast<uint16_t>(std::min<uint32_t>(g_input.word_length(), c.curPos));
  c.curModule = g_input.current_module();
  c.lastModule = g_input.last_module();
  TSN_TRACE("Each Param(WordLen:%d, TextLen:%d, CurPos:%d, CurModule:%d, LastModule:%d)", c.wordLen, c.textLen,
            c.curPos, c.curModule, c.lastModule);
  TSN_TRACE("OLD PARAM(OldTextLen:%d, OldCurPos:%d, OldWordLen:%d, OldWordStartPos:%d)", TsnKeyTracking.oldTextLen,
            TsnKeyTracking.oldCurPos, TsnKeyTracking.oldWordLen, TsnWordStart);
  const uint16_t given = action == 13 ? 1 : action;
  uint16_t handled = given;
  if (given == 2 && c.lastModule == kTessanModule && c.curModule != kTessanModule) {
    Tsn_ContextActive();
    handled = 7;
  }
  const uint16_t result = ModuleAction(c, handled, key, keyPress, preChar);
  if (!c.reset)
    TsnKeyTracking = TsnKeyTrackingRecord{c.wordLen, c.textLen, c.curPos};
  else
    TsnKeyTracking = TsnKeyTrackingRecord{0, 0, 0};
  if (given == 2 && c.lastModule != kTessanModule && c.curModule == kTessanModule) Tsn_ContextDeactive();
  return result;
}
