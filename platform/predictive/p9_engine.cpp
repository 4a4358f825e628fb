// The predictive-text engine: keypad disambiguation over a language
// database with the user's words first, multi-tap letters, digit and
// symbol modes, and the shift states. Its per-field state lives in the
// field's work block.
#include "platform/predictive/p9_engine.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/predictive/p9_dictionary.h"
#include "platform/predictive/p9_userdb.h"

namespace {

// kSymbols takes no keys but clear, left and right; kDigits differs from kPhone and kMixed in
// refusing star and hash.
enum Mode : uint8_t { kPredictive = 0, kMultitap = 1, kSymbols = 2, kPhone = 3, kDigits = 4, kMixed = 5 };

constexpr uint32_t kMaxKeys = 32;
constexpr uint32_t kMaxCandidates = 64;
constexpr uint32_t kMaxStems = 32;
// Bounds the buffer that LoadDictionary allocates on the word of a header.
constexpr uint32_t kMaxDatabase = 16u << 20;
constexpr uint32_t kDictHeader = 32;
constexpr uint8_t kPunctuationKey = 1;

// The engine's state inside the work block (kP9WorkBlockSize bytes, the
// mark at kP9WorkMarkOffset).
struct Work {
  uint8_t mode;
  uint8_t saved_mode;  // the mode before the symbols
  uint8_t nkeys;       // keys of the word in progress
  uint8_t keys[kMaxKeys];
  uint8_t word_shift;  // shift flags when the word began
  uint8_t tap_key;     // multi-tap: the key of the waiting letter, 0 none
  // Index, in the key's multi-tap list, of the letter now shown.
  uint8_t tap_count;
  uint16_t tap_user;   // user data of the waiting letter's timer
  uint16_t dictionary; // index in the cache + 1, 0 none
  // Fills bytes 42 to 243, so that mark lands on 244, where the asserts below expect it.
  uint8_t reserved[244 - 42];
  uint16_t mark;
  uint8_t tail[kP9WorkBlockSize - 246];
};
static_assert(offsetof(Work, reserved) == 42);
static_assert(offsetof(Work, mark) == kP9WorkMarkOffset);
static_assert(sizeof(Work) == kP9WorkBlockSize);

// Used for each callback that a field leaves null.
struct Defaults {
  P9EngineRequestFn request = nullptr;
  P9ReadLdbFn read_ldb = nullptr;
  P9CheckCharFn check_char = nullptr;
};

struct CacheEntry {
  P9ReadLdbFn reader;
  uint16_t language;
  uint32_t size;
  std::shared_ptr<const P9Dictionary> dictionary;
};

Defaults g_defaults;
std::vector<CacheEntry> g_cache;  // kept for the run: fields hold indexes
// Shared by all fields. Timeouts are matched by equality, so wrapping past 65535 does no more than
// reuse old numbers.
uint16_t g_next_user = 1;

using Text = std::vector<uint16_t>;

P9EngineRequestFn RequestFn(const P9Field* f) { return f->request_callback ? f->request_callback : g_defaults.request; }
P9ReadLdbFn ReadFn(const P9Field* f) { return f->read_ldb_callback ? f->read_ldb_callback : g_defaults.read_ldb; }
P9CheckCharFn CheckFn(const P9Field* f) { return f->check_char_callback ? f->check_char_callback : g_defaults.check_char; }

// The block is copied out and back as bytes, so it needs no particular alignment. Changes to the
// copy last only once SaveWork has run.
Work LoadWork(const P9Field* f) {
  Work w;
  std::memcpy(&w, f->work, sizeof w);
  return w;
}
void SaveWork(P9Field* f, const Work& w) { std::memcpy(f->work, &w, sizeof w); }

// Null when the field has no database. Entries are only ever appended to the cache, so an index
// held in a work block keeps its meaning.
const P9Dictionary* Dict(const Work& w) {
  return w.dictionary && w.dictionary <= g_cache.size() ? g_cache[w.dictionary - 1].dictionary.get() : nullptr;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24); }

// The field's language database through the read callback, parsed once
// per reader, language and size.
uint16_t LoadDictionary(P9Field* f) {
  const P9ReadLdbFn read = ReadFn(f);
  if (!read) return 0;
  uint8_t header[kDictHeader] = {};
  // The header alone is read first: it gives the language and size that form the cache key, so a
  // hit never reads the body.
  if (read(f, 0, header, kDictHeader) != kDictHeader || std::memcmp(header, "P9LD", 4) != 0) return 0;
  const uint16_t language = Le16(header + 6);
  const uint32_t size = Le32(header + 8);
  if (size < kDictHeader || size > kMaxDatabase) return 0;
  for (size_t i = 0; i < g_cache.size(); ++i) {
    if (g_cache[i].reader == read && g_cache[i].language == language && g_cache[i].size == size) {
      return static_cast<uint16_t>(i + 1);
    }
  }
  std::vector<uint8_t> data(size);
  if (read(f, 0, data.data(), size) != size) return 0;
  auto d = p9_ParseDictionary(std::move(data));
  // A database that fails the checks is not cached; the next load reads it again.
  if (!d) return 0;
  g_cache.push_back({read, language, size, std::move(d)});
  return static_cast<uint16_t>(g_cache.size());
}

// Covers ASCII, Latin-1 and Latin Extended-A; other characters come back unchanged. In most of the
// last block the lower-case letter is the odd one of a pair (0x101 gives 0x100), but in two runs
// it is the even one (0x13A gives 0x139). The excluded codes have no partner next to them.
uint16_t Upper(uint16_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    const bool odd_lower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_lower ? (c & 1) == 0 : (c & 1) == 1) return static_cast<uint16_t>(c - 1);
  }
  return c;
}
uint16_t Lower(uint16_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint16_t>(c + 0x20);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<uint16_t>(c + 0x20);
  if (c == 0x178) return 0xFF;
  // Inverts Upper instead of repeating its ranges: c is a capital when its successor maps back to
  // it, as 0x101 does to 0x100.
  if (c >= 0x100 && c <= 0x17F && Upper(static_cast<uint16_t>(c + 1)) == c) return static_cast<uint16_t>(c + 1);
  return c;
}

// Text operations on the field; each keeps the space and the 0 after the
// text.
void Terminate(P9Field* f) {
  // Writes two units past the text, so the text buffer must hold capacity + 2 units.
  f->text[f->length] = 0x0020;
  f->text[f->length + 1] = 0;
}

uint32_t WordStart(const P9Field* f) { return f->cursor - std::min(f->word_length, f->cursor); }

// Replaces the n characters before the cursor with the text; false when
// the field has no room.
bool ReplaceBeforeCursor(P9Field* f, uint32_t n, const Text& t) {
  n = std::min(n, f->cursor);
  // Replacing 2 characters before cursor 3 of "abcd" with "x" gives length 3, text "axd" and
  // cursor 2. The room check comes before any write, so a refusal changes nothing.
  const uint32_t length = f->length - n + static_cast<uint32_t>(t.size());
  if (length > f->capacity) return false;
  const uint32_t start = f->cursor - n;
  const uint32_t tail = f->length - f->cursor;
  // The ranges may overlap, hence memmove. second runs parallel to text and has to shift with it.
  std::memmove(f->text + start + t.size(), f->text + f->cursor, tail * 2);
  std::memmove(f->second + start + t.size(), f->second + f->cursor, tail * 2);
  for (size_t i = 0; i < t.size(); ++i) {
    f->text[start + i] = t[i];
    f->second[start + i] = 0;
  }
  f->length = length;
  f->cursor = start + static_cast<uint32_t>(t.size());
  Terminate(f);
  return true;
}

// The character as the check callback lets it stand; false when refused.
bool Check(P9Field* f, uint16_t* c) {
  // A result of 0 accepts the character, which the callback may have replaced through the pointer.
  const P9CheckCharFn check = CheckFn(f);
  return !check || check(f, c) == 0;
}
bool CheckText(P9Field* f, Text* t) {
  for (auto& c : *t) {
    if (!Check(f, &c)) return false;
  }
  return true;
}

// Lock raises every letter and wins over once, which raises the first letter alone.
void Shifted(Text* t, uint8_t shift) {
  if (shift & kP9FlagShiftLock) {
    for (auto& c : *t) c = Upper(c);
  } else if ((shift & kP9FlagShiftOnce) && !t->empty()) {
    (*t)[0] = Upper((*t)[0]);
  }
}

// Value 0 asks for the timer to stop; MultitapLetter sends 1 to start it.
void StopTapTimer(P9Field* f) {
  if (const P9EngineRequestFn cb = RequestFn(f)) {
    P9Request r;
    r.type = kP9CbTimer;
    r.value = 0;
    cb(f, &r);
  }
}

// The candidates for the keys typed: the user's words (newest first),
// the database's words, and when neither has one, the beginnings of the
// longer words, most frequent first.
std::vector<Text> Candidates(P9Field* f, const Work& w) {
  std::vector<Text> out;
  if (w.nkeys == 0) return out;
  const P9Dictionary* d = Dict(w);
  // Punctuation never forms longer words: one press of key 1 offers its list without the digits,
  // and further keys give nothing.
  if (w.keys[0] == kPunctuationKey) {
    if (d && w.nkeys == 1) {
      for (uint16_t c : d->multitap[0]) {
        if (c < '0' || c > '9') out.push_back(Text{c});
      }
    }
    return out;
  }
  auto add = [&out](Text t) {
    // Keeps the first of equal texts, so a user's word holds its early place when the database has
    // it too.
    if (out.size() < kMaxCandidates && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
  };
  // Index k of multitap belongs to key k + 1, so the loop covers keys 2 to 9. The alphabet table
  // catches letters missing from those lists. A result of 0 matches no typed key.
  auto key_of = [d](uint16_t c) -> uint8_t {
    if (!d) return 0;
    const uint16_t low = Lower(c);
    for (int k = 1; k < 9; ++k) {
      for (uint16_t x : d->multitap[k]) {
        if (x == low) return static_cast<uint8_t>(k + 1);
      }
    }
    for (int i = 1; i < 256; ++i) {
      if (d->letters[i] == c || (d->letters[i] && Lower(d->letters[i]) == low)) return d->keys[i];
    }
    return 0;
  };
  std::vector<P9UserWord> user;
  p9_UserDbRead(f->user_database, &user);
  const uint8_t primary = static_cast<uint8_t>(f->language & 0xFF);
  std::vector<Text> user_stems;
  for (auto it = user.rbegin(); it != user.rend(); ++it) {
    if (it->language != primary || it->text.size() < w.nkeys) continue;
    bool match = true;
    for (uint32_t k = 0; k < w.nkeys && match; ++k) match = key_of(it->text[k]) == w.keys[k];
    if (!match) continue;
    // A word of exactly the typed length is a candidate at once; a longer one only lends its
    // beginning, held back until no whole word is found.
    if (it->text.size() == w.nkeys) add(it->text); else user_stems.emplace_back(it->text.begin(), it->text.begin() + w.nkeys);
  }
  if (d) {
    size_t first = 0, last = 0;
    d->Range(w.keys, w.nkeys, true, &first, &last);
    for (size_t i = first; i < last && out.size() < kMaxCandidates; ++i) {
      Text t;
      for (uint32_t k = 0; k < w.nkeys; ++k) t.push_back(d->letters[d->Letters(i)[k]]);
      add(std::move(t));
    }
  }
  if (!out.empty()) return out;
  for (auto& s : user_stems) add(std::move(s));
  if (d) {
    size_t first = 0, last = 0;
    d->Range(w.keys, w.nkeys, false, &first, &last);
    // Counts how many words share each beginning, while order remembers first appearance. After
    // keys 8 4, three words in "th" and one in "ti" put "th" first; the stable sort leaves ties in
    // database order.
    std::map<Text, uint32_t> count;
    std::vector<Text> order;
    for (size_t i = first; i < last; ++i) {
      Text t;
      for (uint32_t k = 0; k < w.nkeys; ++k) t.push_back(d->letters[d->Letters(i)[k]]);
      auto [it, fresh] = count.emplace(t, 0);
      if (fresh) order.push_back(std::move(t));
      ++it->second;
    }
    std::stable_sort(order.begin(), order.end(), [&count](const Text& a, const Text& b) { return count[a] > count[b]; });
    for (size_t i = 0; i < order.size() && i < kMaxStems; ++i) add(order[i]);
  }
  return out;
}

// Shows candidate i of the word in progress; false when it is refused or
// does not fit.
bool ShowCandidate(P9Field* f, Work* w, const std::vector<Text>& candidates, uint32_t i) {
  if (i >= candidates.size()) return false;
  Text t = candidates[i];
  // Uses the shift saved when the word began, because a one-time shift has left the flags by the
  // time later keys arrive.
  Shifted(&t, w->word_shift);
  if (!CheckText(f, &t)) return false;
  // Overwrites the word shown so far, which must end at the cursor.
  if (!ReplaceBeforeCursor(f, f->word_length, t)) return false;
  f->word_length = static_cast<uint32_t>(t.size());
  // Each candidate has exactly nkeys letters, so every character gets the key that was typed for
  // it.
  for (uint32_t k = 0; k < f->word_length; ++k) f->second[WordStart(f) + k] = w->keys[k];
  f->candidate_index = i;
  f->candidate_state = 1;
  return true;
}

// The first candidate from i on that can stand; false when none.
bool ShowFrom(P9Field* f, Work* w, const std::vector<Text>& candidates, uint32_t i) {
  for (; i < candidates.size(); ++i) {
    if (ShowCandidate(f, w, candidates, i)) return true;
  }
  return false;
}

// Leaves the text in place and forgets that it was a word: the key marks, the typed keys and any
// waiting letter with its timer. Calling it with no word in progress is harmless.
void EndWord(P9Field* f, Work* w) {
  for (uint32_t k = 0; k < f->word_length && WordStart(f) + k < f->length; ++k) f->second[WordStart(f) + k] = 0;
  w->nkeys = 0;
  f->word_length = 0;
  f->candidate_state = 0;
  f->candidate_index = 0;
  if (w->tap_key) {
    w->tap_key = 0;
    StopTapTimer(f);
  }
}

bool InsertText(P9Field* f, Text t) {
  if (!CheckText(f, &t)) return false;
  return ReplaceBeforeCursor(f, 0, t);
}

uint16_t MoveCursor(P9Field* f, Work* w, int step) {
  // Taken before EndWord clears both. At the edge of the text, a key that ended a word still
  // counts as done; otherwise it is refused.
  const bool ended = f->word_length != 0 || w->tap_key != 0;
  EndWord(f, w);
  if (step < 0 && f->cursor > 0) {
    --f->cursor;
  } else if (step > 0 && f->cursor < f->length) {
    ++f->cursor;
  } else if (!ended) {
    return kP9StatusRefused;
  }
  return kP9StatusOk;
}

uint16_t ClearKey(P9Field* f, Work* w) {
  // Clears in stages: the waiting multi-tap letter, then the last key of a predictive word, then
  // the whole word, then one character of plain text.
  if (w->tap_key) {
    w->tap_key = 0;
    StopTapTimer(f);
    ReplaceBeforeCursor(f, 1, {});
    f->word_length = 0;
    return kP9StatusOk;
  }
  if (w->nkeys > 1) {
    --w->nkeys;
    const auto candidates = Candidates(f, *w);
    if (ShowFrom(f, w, candidates, 0)) return kP9StatusOk;
    // No candidate for the shorter sequence can stand, so the count is restored and the whole word
    // goes instead.
    ++w->nkeys;
  }
  if (f->word_length > 0) {
    ReplaceBeforeCursor(f, f->word_length, {});
    EndWord(f, w);
    return kP9StatusOk;
  }
  if (f->cursor == 0) return kP9StatusRefused;
  ReplaceBeforeCursor(f, 1, {});
  return kP9StatusOk;
}

// Steps from none to once, from once to lock, and from lock back to none.
void CycleShift(P9Field* f) {
  const uint32_t s = f->flags & (kP9FlagShiftOnce | kP9FlagShiftLock);
  f->flags &= ~(kP9FlagShiftOnce | kP9FlagShiftLock);
  if (s == 0) f->flags |= kP9FlagShiftOnce;
  else if (s & kP9FlagShiftOnce) f->flags |= kP9FlagShiftLock;
}

// Spends a one-time shift but leaves a lock set.
uint8_t TakeShift(P9Field* f) {
  const uint8_t s = static_cast<uint8_t>(f->flags & (kP9FlagShiftOnce | kP9FlagShiftLock));
  f->flags &= ~kP9FlagShiftOnce;
  return s;
}

uint16_t PredictiveLetter(P9Field* f, Work* w, uint8_t key) {
  const bool punctuation = key == kPunctuationKey;
  // Punctuation and letters cannot share a word, so a change between them closes the current one.
  if (w->nkeys > 0 && (punctuation || w->keys[0] == kPunctuationKey)) EndWord(f, w);
  if (w->nkeys >= kMaxKeys) return kP9StatusNoWord;
  // The key is tried on a copy. If no candidate can be shown, the stored sequence stays as it was
  // and typing can go on from it.
  Work next = *w;
  if (next.nkeys == 0) {
    f->word_length = 0;
    next.word_shift = static_cast<uint8_t>(f->flags & (kP9FlagShiftOnce | kP9FlagShiftLock));
  }
  next.keys[next.nkeys++] = key;
  const auto candidates = Candidates(f, next);
  if (candidates.empty()) return kP9StatusNoWord;
  if (!ShowFrom(f, &next, candidates, 0)) return candidates.empty() ? kP9StatusNoWord : kP9StatusRefused;
  // Must come before the copy is stored, since it tests the old key count: the shift is spent on
  // the first letter only, and only once that letter stands.
  if (w->nkeys == 0) TakeShift(f);
  *w = next;
  return kP9StatusOk;
}

uint16_t NextCandidate(P9Field* f, Work* w, int step) {
  if (w->nkeys == 0) return kP9StatusRefused;
  const auto candidates = Candidates(f, *w);
  if (step > 0) {
    // Past the last candidate the shown word stays and the caller hears that there is no more.
    if (!ShowFrom(f, w, candidates, f->candidate_index + 1)) return kP9StatusNoWord;
    return kP9StatusOk;
  }
  // From index 2 this tries 1, then 0. With no earlier candidate the current one stays and the key
  // still succeeds.
  for (uint32_t i = f->candidate_index; i-- > 0;) {
    if (ShowCandidate(f, w, candidates, i)) return kP9StatusOk;
  }
  return kP9StatusOk;
}

const std::vector<uint16_t>* TapLetters(const Work& w, uint8_t key) {
  const P9Dictionary* d = Dict(w);
  if (!d) return nullptr;
  // The lists run from key 1 to key 9 and then key 0, so key 1 is index 0 and key 0 is index 9.
  return &d->multitap[key == kP9Key0 ? 9 : key - 1];
}

uint16_t MultitapLetter(P9Field* f, Work* w, uint8_t key) {
  const auto* letters = TapLetters(*w, key);
  if (!letters || letters->empty()) return kP9StatusRefused;
  // The same key while its letter still waits replaces that letter; any other case starts a new
  // one.
  const bool again = w->tap_key == key;
  uint32_t tap = again ? w->tap_count + 1u : 0u;
  if (!again) {
    EndWord(f, w);
    w->word_shift = TakeShift(f);
  }
  // Offers each letter at most once, skipping those the check refuses. With four letters and
  // tap_count 3, tap becomes 4 and 4 % 4 returns to the first.
  for (size_t tries = 0; tries < letters->size(); ++tries, ++tap) {
    Text t{(*letters)[tap % letters->size()]};
    Shifted(&t, w->word_shift);
    if (!CheckText(f, &t)) continue;
    if (!ReplaceBeforeCursor(f, again ? 1 : 0, t)) return kP9StatusRefused;
    w->tap_key = key;
    w->tap_count = static_cast<uint8_t>(tap % letters->size());
    // A new number for every tap, so a late timeout from an earlier tap does not match.
    w->tap_user = g_next_user++;
    f->word_length = 1;
    if (const P9EngineRequestFn cb = RequestFn(f)) {
      P9Request r;
      r.type = kP9CbTimer;
      r.value = 1;
      // Only the bits matter: 40000 goes out as -25536 and the timeout case casts it back to
      // 40000.
      r.value2 = static_cast<int16_t>(w->tap_user);
      cb(f, &r);
    }
    return kP9StatusOk;
  }
  return kP9StatusRefused;
}

uint16_t InsertAfterWord(P9Field* f, Work* w, uint16_t c) {
  // Ends the word first, so the character follows it rather than replacing it. The word stays
  // ended even if the character is refused.
  EndWord(f, w);
  return InsertText(f, Text{c}) ? kP9StatusOk : kP9StatusRefused;
}

uint16_t Key(P9Field* f, Work* w, uint16_t key) {
  switch (key) {
    case kP9KeyClear: return ClearKey(f, w);
    case kP9KeyLeft: return MoveCursor(f, w, -1);
    case kP9KeyRight: return MoveCursor(f, w, 1);
    default: break;
  }
  // The clear and cursor keys were handled above, so they work the same in every mode.
  const bool digit = key >= kP9Key1 && key <= kP9Key0;
  switch (w->mode) {
    case kPredictive:
      if (digit && key != kP9Key0) return PredictiveLetter(f, w, static_cast<uint8_t>(key));
      if (key == kP9Key0 || key == kP9KeyHash) return InsertAfterWord(f, w, 0x0020);
      if (key == kP9KeyDown) return NextCandidate(f, w, 1);
      if (key == kP9KeyUp) return NextCandidate(f, w, -1);
      if (key == kP9KeyStar) {
        CycleShift(f);
        if (w->nkeys > 0) {
          // Star in mid-word recases what is already shown: the same candidate is displayed again
          // under the new shift.
          w->word_shift = static_cast<uint8_t>(f->flags & (kP9FlagShiftOnce | kP9FlagShiftLock));
          ShowCandidate(f, w, Candidates(f, *w), f->candidate_index);
        }
        return kP9StatusOk;
      }
      return kP9StatusRefused;
    case kMultitap:
      if (digit) return MultitapLetter(f, w, static_cast<uint8_t>(key));
      if (key == kP9KeyHash) return InsertAfterWord(f, w, 0x0020);
      if (key == kP9KeyStar) {
        CycleShift(f);
        return kP9StatusOk;
      }
      return kP9StatusRefused;
    case kPhone:
    case kDigits:
    case kMixed:
      // Relies on keys 1 to 9 having their digit as code, so 5 gives '5'; key 0 needs its own
      // case.
      if (digit) return InsertAfterWord(f, w, static_cast<uint16_t>(key == kP9Key0 ? '0' : '0' + key));
      if (w->mode != kDigits && key == kP9KeyStar) return InsertAfterWord(f, w, '*');
      if (w->mode != kDigits && key == kP9KeyHash) return InsertAfterWord(f, w, '#');
      return kP9StatusRefused;
    default:
      return kP9StatusRefused;
  }
}

void SetMode(P9Field* f, Work* w, uint8_t mode) {
  EndWord(f, w);
  w->mode = mode;
  if (mode == kPredictive) f->flags |= kP9FlagProgram; else f->flags &= ~kP9FlagProgram;
}

uint16_t Command(P9Field* f, Work* w, uint16_t code) {
  constexpr uint32_t kShift = kP9FlagShiftOnce | kP9FlagShiftLock;
  switch (code) {
    case kP9CmdPredictiveOn: SetMode(f, w, kPredictive); break;
    case kP9CmdMultitapOn: SetMode(f, w, kMultitap); break;
    case kP9CmdSymbolOn:
      // Skipped when already in symbols, or a second SymbolOn would save the symbol mode itself
      // and SymbolOff could not leave it.
      if (w->mode != kSymbols) w->saved_mode = w->mode;
      SetMode(f, w, kSymbols);
      break;
    case kP9CmdSymbolOff:
      if (w->mode == kSymbols) SetMode(f, w, w->saved_mode);
      break;
    case kP9CmdPhoneOn: SetMode(f, w, kPhone); break;
    case kP9CmdDigitsOn: SetMode(f, w, kDigits); break;
    case kP9CmdMixedOn: SetMode(f, w, kMixed); break;
    case kP9CmdShiftOnce: f->flags = (f->flags & ~kShift) | kP9FlagShiftOnce; break;
    case kP9CmdShiftClear:
    case kP9CmdShiftLower: f->flags &= ~kShift; break;
    case kP9CmdShiftLock: f->flags = (f->flags & ~kShift) | kP9FlagShiftLock; break;
    case kP9CmdCursorPrepare: EndWord(f, w); break;
    default: return kP9StatusBadRequest;
  }
  return kP9StatusOk;
}

// The key of a character in the current language: the multi-tap key that
// holds it or its lower-case form.
uint16_t CharKey(const Work& w, P9Request* r) {
  const P9Dictionary* d = Dict(w);
  if (!d) return kP9StatusRefused;
  const uint16_t c = r->value, low = Lower(c);
  for (int k = 0; k < 10; ++k) {
    for (uint16_t x : d->multitap[k]) {
      // The request's value is both input and output, and is overwritten only on a match.
      if (x == c || x == low) {
        r->value = static_cast<uint16_t>(k == 9 ? kP9Key0 : k + 1);
        return kP9StatusOk;
      }
    }
  }
  for (int i = 1; i < 256; ++i) {
    // Empty slots hold 0 and are skipped, so character 0 finds no key.
    if (d->letters[i] && (d->letters[i] == c || Lower(d->letters[i]) == low)) {
      r->value = d->keys[i];
      return kP9StatusOk;
    }
  }
  return kP9StatusRefused;
}

// Stores the word in progress, or the whole text when none, in the user
// database.
uint16_t StoreWord(P9Field* f, Work* w) {
  uint32_t start = 0, end = f->length;
  if (f->word_length > 0) {
    start = WordStart(f);
    end = f->cursor;
  }
  while (start < end && f->text[start] == 0x20) ++start;
  while (end > start && f->text[end - 1] == 0x20) --end;
  const uint32_t n = end - start;
  for (uint32_t i = start; i < end; ++i) {
    // Turns away digits and inner spaces, so a text of several words is not stored as one.
    if (f->text[i] < 'A') return kP9StatusRefused;
    P9Request r;
    r.value = f->text[i];
    // Candidates looks up words by keys 2 to 9, so a letter on key 0 or 1 could not be found
    // again.
    if (CharKey(*w, &r) != kP9StatusOk || r.value < 2 || r.value > 9) return kP9StatusRefused;
  }
  // Candidates compares the same low byte when it reads the words back.
  const uint8_t primary = static_cast<uint8_t>(f->language & 0xFF);
  return p9_UserDbStore(f->user_database, primary, f->text + start, n) ? kP9StatusOk : kP9StatusRefused;
}

uint16_t Init(P9Field* f) {
  Work w;
  std::memset(&w, 0, sizeof w);
  w.mode = kPredictive;
  w.mark = kP9WorkMark;
  // Failure leaves 0 and the field still starts: digit modes work, while predictive letters find
  // no word and multi-tap letters are refused.
  w.dictionary = LoadDictionary(f);
  f->length = std::min(f->length, f->capacity);
  // Has to follow the clamp of length, which is its limit.
  f->cursor = std::min(f->cursor, f->length);
  f->word_length = 0;
  f->candidate_state = 0;
  f->candidate_index = 0;
  f->charset = kP9CharsetAny;
  f->option |= 1;
  f->flags |= kP9FlagProgram;
  Terminate(f);
  SaveWork(f, w);
  return kP9StatusStarted;
}

uint16_t Process(P9Field* f, P9Request* r) {
  if (!f || !r) return kP9StatusMissing;
  if (!f->text || !f->second || !f->work) return kP9StatusMissing;
  // Comes before the block is loaded, as an unstarted block may hold anything.
  if (r->type == kP9ReqInit) return Init(f);
  if (r->type == 0 || r->type == 12 || r->type == 17) return kP9StatusBadRequest;
  Work w = LoadWork(f);
  if (w.mark != kP9WorkMark) {
    // A language change on an unstarted field starts it, unlike other requests.
    if (r->type == kP9ReqChangeLanguage) return Init(f);
    return kP9StatusNotStarted;
  }
  // The caller can alter these members between requests. They are brought back into range before
  // the word ends, so later offsets stay inside the text.
  if (f->length > f->capacity || f->cursor > f->length || f->word_length > f->cursor) {
    f->length = std::min(f->length, f->capacity);
    f->cursor = std::min(f->cursor, f->length);
    EndWord(f, &w);
  }
  // Stays the answer for request types and database operations that no branch below handles.
  uint16_t status = kP9StatusBadRequest;
  switch (r->type) {
    case kP9ReqEnd:
      EndWord(f, &w);
      // Later requests report that the field is not started until an init or a language change.
      w.mark = 0;
      status = kP9StatusOk;
      break;
    case kP9ReqKey: status = Key(f, &w, r->value); break;
    case kP9ReqInsertChar: {
      EndWord(f, &w);
      uint16_t c = r->value;
      const P9CheckCharFn check = CheckFn(f);
      // Calls the callback directly, not through Check, so that its own refusal code reaches the
      // caller.
      const uint16_t verdict = check ? check(f, &c) : 0;
      if (verdict != 0) status = verdict;
      else status = ReplaceBeforeCursor(f, 0, Text{c}) ? kP9StatusOk : kP9StatusRefused;
      break;
    }
    case kP9ReqCommand: status = Command(f, &w, r->value); break;
    case kP9ReqMultitapTimeout:
      // Only the timer of the letter now waiting makes it final; an outdated timeout changes
      // nothing and still succeeds.
      if (w.tap_key && static_cast<uint16_t>(r->value2) == w.tap_user) {
        w.tap_key = 0;
        f->word_length = 0;
      }
      status = kP9StatusOk;
      break;
    case kP9ReqCharKey: status = CharKey(w, r); break;
    case kP9ReqChangeLanguage:
      EndWord(f, &w);
      // Mode and shift survive a language change, whereas Init resets the mode.
      w.dictionary = LoadDictionary(f);
      status = kP9StatusStarted;
      break;
    case kP9ReqPlaceCursor:
      EndWord(f, &w);
      f->cursor = std::min(P9RequestWord4(*r), f->length);
      status = kP9StatusOk;
      break;
    case kP9ReqDatabase:
      if (!f->user_database) status = kP9StatusMissing;
      else if (r->value == kP9DbOpen) {
        p9_UserDbOpen(f->user_database);
        status = kP9StatusOk;
      } else if (r->value == kP9DbStoreWord && r->value2 == 1) {
        status = StoreWord(f, &w);
      }
      break;
    default: break;
  }
  // Runs after refused requests too, because a handler may have ended the word before it failed.
  SaveWork(f, w);
  return status;
}

}  // namespace

std::recursive_mutex& p9_EngineMutex() {
  // Recursive because callbacks run with the lock held, and one that calls p9_ProcessEvent on the
  // same thread would otherwise deadlock.
  static std::recursive_mutex m;
  return m;
}

uint16_t p9_ProcessEvent(P9Field* field, P9Request* request) {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  return Process(field, request);
}

void p9_SetDefaultCallbacks(P9EngineRequestFn request, P9ReadLdbFn read_ldb, P9CheckCharFn check_char) {
  // The events' own lock, so the defaults cannot change in the middle of a request on another
  // thread.
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  g_defaults = {request, read_ldb, check_char};
}
