/*
 * Compiles markup text into a compact binary document: a short header, a string table and a body
 * of one-byte tokens and table offsets. MarkupCompileText runs a Scanner over the text, whose
 * states call operations on one shared Compiler. These push entries on the pending stack `cs`,
 * while `open` holds the elements not yet closed. An end tag that closes an element makes Flush
 * turn the pending entries into body bytes; Finish closes what is left and Assemble writes the
 * result over the source handle. The first failure or stop request stays in `result` and ends the
 * scan.
 */
#include "handset_app/browser/markup/compiler/markup_compiler.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/markup/tables/markup_repair.h"
#include "handset_app/browser/markup/tables/markup_tables.h"

namespace {

constexpr int kImportance = 3;
constexpr uint32_t kStackStep = 100;
constexpr uint32_t kBodyStart = 200;
// kEnd closes both an attribute list and an element. kStrT is followed by an offset into the
// string table.
constexpr uint8_t kEnd = 0x01, kEntity = 0x02, kLiteral = 0x04, kStrT = 0x83;
constexpr uint8_t kExtT0 = 0x80, kExtT1 = 0x81, kExtT2 = 0x82;
// Must equal the token of the forua "false" row in kFixedValues: ForuaFalse looks for it to drop a
// meta element.
constexpr uint8_t kAttrForuaFalse = 0x56;
constexpr uint8_t kTokenStyle = 0x18;
constexpr uint8_t kTokenB = 0x24;
constexpr int kInterruptKind = 3;

// kModeXml is strict: names keep their case and a wrong end tag fails the compile. The other two
// modes repair the nesting instead and lower-case names.
enum Mode { kModeXml = 0, kModeWml = 1, kModeHtml = 2 };

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsNameChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == ':'; }
bool IsVarChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '_'; }

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A growable byte buffer in a kit handle; a failed growth is remembered.
struct HandleBuffer {
  HZN32MID mid = kNoMID;
  uint32_t pos = 0;
  bool failed = false;

  // The handle's size is the capacity and `pos` the part in use.
  bool Open(uint32_t size) {
    mid = MemAllocMID(size, kImportance);
    pos = 0;
    failed = mid == kNoMID;
    return !failed;
  }
  void Free() {
    if (mid != kNoMID) HZN32FreeMID(mid);
    mid = kNoMID;
    pos = 0;
  }
  uint8_t* Data() const { return static_cast<uint8_t*>(HZN32GetMIDData(mid)); }
  // Room for n more bytes, growing to 1.3 times (at least what is needed).
  bool Room(uint32_t n) {
    // A failed growth is sticky: later writes are dropped without a report. Callers can therefore
    // write several values and test `failed` once.
    if (failed || mid == kNoMID) return false;
    uint32_t size = HZN32GetMIDSize(mid);
    if (pos + n <= size) return true;
    // A full 200-byte buffer grows to 260. If that is too little, it grows to just what is needed:
    // 300 more bytes at position 190 make it 490.
    uint32_t grown = size + size * 3 / 10;
    if (grown < pos + n) grown = pos + n;
    if (!MemSetMIDSizeLevel(mid, grown, kImportance)) {
      failed = true;
      return false;
    }
    return true;
  }
  void Byte(uint8_t b) {
    if (Room(1)) Data()[pos++] = b;
  }
  // Writes seven bits per byte, the highest group first, with the top bit set on all but the last.
  // 300 is 2 * 128 + 44 and becomes 82 2C. Five bytes are enough for 32 bits.
  void MbUint(uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    do {
      bytes[n++] = static_cast<uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v != 0);
    // Room is claimed for the whole number first, so a failure leaves no half-written one.
    if (!Room(static_cast<uint32_t>(n))) return;
    while (n > 0) {
      --n;
      Data()[pos++] = static_cast<uint8_t>(bytes[n] | (n > 0 ? 0x80 : 0));
    }
  }
};

// Must agree with MbUint and with the writer in Assemble, which sizes the header by it: 127 takes
// one byte, 128 takes two.
uint32_t MbUintSize(uint32_t v) {
  uint32_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// The compiler stack: 12-byte entries in one handle, grown and shrunk in
// steps of 100 entries.
struct EntryStack {
  HZN32MID mid = kNoMID;
  uint32_t num = 0;

  // The pointer holds only until the next push or pop, which may resize the handle; Get returns a
  // copy for that reason.
  MarkupEntry* At(uint32_t i) const { return static_cast<MarkupEntry*>(HZN32GetMIDData(mid)) + i; }
  bool Push(const MarkupEntry& e) {
    if (mid == kNoMID) {
      mid = MemAllocMID(kStackStep * sizeof(MarkupEntry), kImportance);
      if (mid == kNoMID) return false;
    } else if (num != 0 && num % kStackStep == 0) {
      if (!MemSetMIDSizeLevel(mid, num * sizeof(MarkupEntry) + kStackStep * sizeof(MarkupEntry), kImportance))
        return false;
    }
    std::memcpy(At(num), &e, sizeof e);
    ++num;
    return true;
  }
  bool Pop(MarkupEntry* out) {
    if (num == 0) return false;
    --num;
    // The entry is copied out before the shrink, which cuts off the step it lies in when `num`
    // falls back to a multiple of 100.
    if (out != nullptr) std::memcpy(out, At(num), sizeof *out);
    if (num != 0 && num % kStackStep == 0) MemSetMIDSize(mid, num * sizeof(MarkupEntry));
    return true;
  }
  // An index past the end gives an entry of zeros instead of reading outside the stack.
  MarkupEntry Get(uint32_t i) const {
    MarkupEntry e{};
    if (i < num) std::memcpy(&e, At(i), sizeof e);
    return e;
  }
  void Clear() {
    if (mid != kNoMID) HZN32FreeMID(mid);
    mid = kNoMID;
    num = 0;
  }
};

class Compiler : public MarkupRepairSink {
 public:
  // ---- State ----
  int mode = kModeHtml;
  bool started = false;
  uint16_t counter = 0;
  // True while the current attribute holds a URL; a WML variable in it without a conversion of its
  // own is then escaped.
  bool urlAttr = false;
  // Whether the last text written ended in a space. It outlives a flush, so that spaces also merge
  // across element boundaries.
  bool prevSpace = false;
  bool inPre = false, inPlaintext = false, inTextarea = false;
  bool inStyle = false;
  int result = 0;  // the first failure or stop request
  bool isMML = false;
  uint32_t publicId = 1;
  // `cs` holds entries not yet written to the body. `open` holds one entry for each open element,
  // the root at the bottom.
  EntryStack cs, open;
  HandleBuffer strings, body;
  MarkupRepair repair;

  // Frees the four handles as well as clearing the flags, so it must run after a compile and not
  // just before the next.
  void Reset() {
    mode = kModeHtml;
    started = false;
    counter = 0;
    urlAttr = prevSpace = false;
    inPre = inPlaintext = inTextarea = inStyle = false;
    result = 0;
    isMML = false;
    publicId = 1;
    cs.Clear();
    open.Clear();
    strings.Free();
    body.Free();
    repair.Reset();
  }

  void Fail(int code) {
    // Keeps the first code, since later failures may merely follow from it.
    if (result == 0) result = code;
  }
  bool Repairing() const { return mode != kModeXml; }

  void Push(uint32_t type, uint32_t tok, int32_t idx) {
    // After a stop request entries are still taken, so that the part read so far can be finished.
    // After a real failure they are dropped.
    if (result != 0 && result != kMarkupStopped) return;
    if (!cs.Push(MarkupEntry{type, tok, idx})) Fail(kMarkupNoMemory);
  }
  void PushOpen(uint32_t tok, int32_t idx) {
    if (!open.Push(MarkupEntry{kEntryTag, tok, idx})) Fail(kMarkupNoMemory);
  }

  // Stores bytes and a NUL in the string table; its index, or -1.
  int32_t Store(const std::string& s) {
    // Equal strings are not searched for; each call appends a new one. The index is a byte offset,
    // which Flush writes to the body as it stands.
    uint32_t n = static_cast<uint32_t>(s.size());
    if (!strings.Room(n + 1)) {
      Fail(kMarkupNoMemory);
      return -1;
    }
    int32_t index = static_cast<int32_t>(strings.pos);
    std::memcpy(strings.Data() + strings.pos, s.data(), n);
    strings.Data()[strings.pos + n] = 0;
    strings.pos += n + 1;
    return index;
  }

  // ---- Sink of the repair rules ----
  void StagEnd() override { CloseStartTag(); }
  void EndByToken(uint8_t token) override { EndTagToken(token); }
  // The name operations cut off the opening characters of a tag, so the sink puts them in front of
  // a bare name.
  void EndByName(const char* name) override { EndTagName(std::string("</") + name); }
  void StartByName(const char* name) override { StartTagName(std::string("<") + name); }

  // ---- Operations the scanner calls ----
  void BeginDocument(int newMode, uint8_t rootToken, const std::string& rootName) {
    mode = newMode;
    started = true;
    ++counter;
    // An XML root is written by name, with token 0 and a string index. WML and HTML roots have a
    // token and no name, hence the index -1.
    if (newMode == kModeXml) {
      int32_t idx = Store(rootName);
      Push(kEntryTag, 0, idx);
      PushOpen(0, idx);
    } else {
      Push(kEntryTag, rootToken, -1);
      PushOpen(rootToken, -1);
    }
  }
  void BeginHtmlIfNeeded() {
    // Content or a tag ahead of a root element opens an HTML document by itself.
    if (!started) BeginDocument(kModeHtml, kMarkupRootToken, std::string());
  }

  void StartTagToken(uint8_t c) {
    ++counter;
    // Such a document gets this token as a literal element named "base", without going through the
    // repair rules.
    if (isMML && c == kTokenB) {
      StartTagNameRaw("base");
      return;
    }
    // An open paragraph is ended before a table or another paragraph starts, so these do not nest
    // in it.
    if (repair.pOpen() && (c == kMarkupTokenTable || c == kMarkupTokenP)) EndTagToken(kMarkupTokenP);
    if (c == kTokenStyle) inStyle = true;
    if (Repairing()) {
      BeginHtmlIfNeeded();
      // The repair rules may end other elements through the sink, so they run before the new
      // element is pushed.
      repair.StartToken(c, counter, *this);
      // A list item directly inside another ends the earlier one. Only the innermost open element
      // is looked at, so an item in a nested list is left alone.
      if (c == kMarkupTokenLi && open.num > 0 && (open.Get(open.num - 1).tok & 0xFF) == kMarkupTokenLi) {
        EndTagToken(kMarkupTokenLi);
        CloseStartTag();
      }
    }
    Push(kEntryTag, c, -1);
    PushOpen(c, -1);
  }

  // `<name` with trailing white space and `>` allowed.
  void StartTagName(const std::string& text) {
    ++counter;
    size_t k = text.size();
    while (k > 1 && (IsSpace(text[k - 1]) || text[k - 1] == '>')) --k;
    std::string name = text.substr(1, k - 1);
    if (name.empty()) return;
    std::string lower = Lower(name);
    // Forms and these lists end an open paragraph too; they are tested by name because they arrive
    // here without a token.
    if (repair.pOpen() && (lower == "form" || lower == "ul" || lower == "dl" || lower == "ol"))
      EndTagToken(kMarkupTokenP);
    if (Repairing()) {
      BeginHtmlIfNeeded();
      repair.StartName(lower.c_str(), *this);
    }
    // Only XML keeps the name as written.
    StartTagNameRaw(Repairing() ? lower : name);
  }
  void StartTagNameRaw(const std::string& name) {
    int32_t idx = Store(name);
    Push(kEntryTag, 0, idx);
    PushOpen(0, idx);
  }

  void CloseStartTag() {
    // Tells Flush where the attribute list stops. The URL flag must not reach past the tag.
    Push(kEntryStagEnd, 0, -1);
    urlAttr = false;
  }

  int Poll() {
    if (result != 0) return result;
    // A callback result of 0 asks for a stop. That ends the scan like a failure, but
    // MarkupCompileText still compiles what has been read.
    if (browser_DevOps().DevCheckInterrupt(kInterruptKind) == 0) Fail(kMarkupStopped);
    return result;
  }

  void EmptyTagEnd() {
    // An empty tag has already been pushed as open by its start, so it is taken off here and gets
    // both its entries at once.
    open.Pop(nullptr);
    repair.EmptyTagEnd();
    Push(kEntryStagEnd, 0, -1);
    Push(kEntryEtag, 0, -1);
    Flush();
    Poll();
  }

  // The name of an open-element entry, for literal ones.
  std::string OpenName(const MarkupEntry& e) const {
    // Token elements have index -1 and give an empty name.
    if (e.idx < 0 || static_cast<uint32_t>(e.idx) >= strings.pos) return std::string();
    return std::string(reinterpret_cast<const char*>(strings.Data()) + e.idx);
  }

  void EndTagToken(uint8_t c) {
    if (c == kMarkupTokenTd && repair.pOpen() && repair.pPosition() < repair.tdPosition()) EndTagToken(kMarkupTokenP);
    if (c == kTokenStyle) inStyle = false;
    if (Repairing()) repair.EndToken(c, *this);
    if (Repairing()) {
      // Looks for the element before popping, so that an end tag without a matching start is
      // ignored and leaves the open elements as they are.
      uint32_t i = open.num;
      bool found = false;
      while (i > 0) {
        --i;
        if ((open.Get(i).tok & 0xFF) == c) {
          found = true;
          break;
        }
      }
      if (!found) return;
      if (i == 0 && c == kMarkupRootToken) {
        // The document root stays open to the end, so that what follows
        // its end tag on a page still lies inside it.
        while (open.num > 1) {
          open.Pop(nullptr);
          Push(kEntryImpliedEnd, 0, -1);
        }
        return;
      }
      // Elements above the match get implied ends. With A, B and C open, an end tag for A pushes
      // two of them, for C and B, and then the ordinary end for A below.
      while (open.num > 0) {
        MarkupEntry e{};
        open.Pop(&e);
        if ((e.tok & 0xFF) == c) break;
        Push(kEntryImpliedEnd, 0, -1);
      }
    } else {
      MarkupEntry e{};
      // In XML the end tag must match the innermost element.
      if (!open.Pop(&e) || (e.tok & 0xFF) != c) {
        Fail(kMarkupNotWellFormed);
        return;
      }
    }
    Push(kEntryEtag, 0, -1);
    // Writing at each closed element keeps the pending stack short. The interrupt is polled here
    // too, so a long page can be stopped between elements.
    Flush();
    Poll();
  }

  // `</name`, trailing white space allowed.
  void EndTagName(const std::string& text) {
    size_t k = text.size();
    while (k > 2 && (IsSpace(text[k - 1]) || text[k - 1] == '>')) --k;
    std::string name = text.substr(2, k - 2);
    std::string lower = Lower(name);
    if (Repairing()) repair.EndName(lower.c_str(), *this);
    if (Repairing()) {
      uint32_t i = open.num;
      bool found = false;
      while (i > 0) {
        --i;
        MarkupEntry e = open.Get(i);
        // Only entries with token 0 have a name to compare; an element opened by token cannot be
        // closed here.
        if ((e.tok & 0xFF) == 0 && strcasecmp(OpenName(e).c_str(), lower.c_str()) == 0) {
          found = true;
          break;
        }
      }
      if (!found) return;
      while (open.num > 0) {
        MarkupEntry e{};
        open.Pop(&e);
        if ((e.tok & 0xFF) == 0 && strcasecmp(OpenName(e).c_str(), lower.c_str()) == 0) break;
        Push(kEntryImpliedEnd, 0, -1);
      }
    } else {
      MarkupEntry e{};
      // The comparison ignores case even in XML, although the name itself is stored as written.
      if (!open.Pop(&e) || (e.tok & 0xFF) != 0 || strcasecmp(OpenName(e).c_str(), name.c_str()) != 0) {
        Fail(kMarkupNotWellFormed);
        return;
      }
    }
    Push(kEntryEtag, 0, -1);
    Flush();
    Poll();
  }

  void AttrToken(uint8_t a) {
    // For these tokens the value is a URL, which sets the default conversion of variables in it.
    // Any other token clears the flag.
    urlAttr = a == 0x24 || a == 0x25 || a == 0x26 || a == 0x27 || a == 0x32 || a == 0x4A || a == 0x78 || a == 0x79;
    Push(kEntryAtt, a, -1);
  }
  // Leaves `urlAttr` alone, because the scanner may have set it just before the call.
  void AttrName(std::string name) {
    while (!name.empty() && (name.back() == '=' || IsSpace(name.back()))) name.pop_back();
    if (name.empty()) return;
    Push(kEntryAtt, 0, Store(Repairing() ? Lower(name) : name));
  }
  void AttrBoolean(const std::string& name) {
    // The name doubles as the value, so `checked` is stored once and used for both entries, as if
    // it were checked="checked".
    int32_t idx = Store(Repairing() ? Lower(name) : name);
    Push(kEntryAtt, 0, idx);
    Push(kEntryAttVal, 0, idx);
  }

  // A WML variable at text[i] ('$'); its length, or 0 when it is none.
  size_t Variable(const std::string& text, size_t i, bool inContent) {
    // Accepts $name, $(name) and $(name:conversion). For "$(user:escape)" the name is "user" and
    // the result 14, the length of the whole reference. Nothing is pushed when the result is 0, so
    // the caller can treat the dollar sign as text.
    size_t j = i + 1;
    std::string name, conversion;
    bool paren = j < text.size() && text[j] == '(';
    if (paren) ++j;
    size_t start = j;
    while (j < text.size() && IsVarChar(text[j])) ++j;
    if (j == start) return 0;
    name = text.substr(start, j - start);
    if (paren) {
      if (j < text.size() && text[j] == ':') {
        size_t c = ++j;
        while (j < text.size() && text[j] != ')') ++j;
        conversion = text.substr(c, j - c);
      }
      if (j >= text.size() || text[j] != ')') return 0;
      ++j;
    }
    uint32_t kind;
    // The second test catches "$(name:)": an empty conversion was still given, so it means no
    // escaping even in a URL attribute.
    if (!conversion.empty() || (paren && text[j - 2] == ':')) {
      // Conversions are matched by their beginning and in any case; an unknown one counts as no
      // escaping.
      if (conversion.size() >= 6 && strncasecmp(conversion.c_str(), "escape", 6) == 0)
        kind = kEntryVarEscape;
      else if (conversion.size() >= 5 && strncasecmp(conversion.c_str(), "unesc", 5) == 0)
        kind = kEntryVarUnesc;
      else
        kind = kEntryVarNoesc;
    } else {
      kind = (urlAttr && !inContent) ? kEntryVarEscape : kEntryVarNoesc;
    }
    Push(kind, 0, Store(name));
    return j - i;
  }

  void AttrValue(std::string text, int quote) {
    // A `quote` of 2 means that the text carries no quotes. Otherwise its first and last
    // characters are removed.
    if (quote != 2 && text.size() >= 2) text = text.substr(1, text.size() - 2);
    std::string piece;
    size_t i = 0;
    while (i < text.size()) {
      char c = text[i];
      if (c == '&') {
        size_t j = i + 1;
        while (j < text.size() && (IsAlpha(text[j]) || IsDigit(text[j]) || text[j] == '#')) ++j;
        // A reference here needs its semicolon. "a&#38;b" becomes three value entries, "a", "&"
        // and "b"; a reference that cannot be resolved is pushed as it was written.
        if (j < text.size() && text[j] == ';' && j > i + 1) {
          Push(kEntryAttVal, 0, Store(piece));
          piece.clear();
          std::string ref = text.substr(i, j - i + 1);
          if (!Reference(ref, false)) Push(kEntryAttVal, 0, Store(ref));
          i = j + 1;
          continue;
        }
      } else if (c == '$' && mode == kModeWml) {
        if (i + 1 < text.size() && text[i + 1] == '$') {
          piece += '$';
          i += 2;
          continue;
        }
        if (i + 1 < text.size()) {
          // The text before the variable must be pushed first to keep the order. If no variable
          // follows, the dollar sign falls through and starts the next piece.
          Push(kEntryAttVal, 0, Store(piece));
          piece.clear();
          size_t n = Variable(text, i, false);
          if (n > 0) {
            i += n;
            continue;
          }
        }
      }
      piece += c;
      ++i;
    }
    // Pushed even when empty, so an attribute with an empty value still gets a value entry.
    Push(kEntryAttVal, 0, Store(piece));
  }

  // A reference text (`&...;`) resolved as a character; false when unknown.
  bool Reference(const std::string& ref, bool inContent) {
    if (ref.size() >= 4 && ref[1] == '#') {
      bool hex = ref[2] == 'x' || ref[2] == 'X';
      size_t k = hex ? 3 : 2;
      // "&#x;" has no digits and is refused.
      if (k >= ref.size() - 1) return false;
      uint64_t value = 0;
      for (size_t i = k; i + 1 < ref.size(); ++i) {
        char c = ref[i];
        if (hex ? !IsHex(c) : !IsDigit(c)) return false;
        int d = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // Capped so that a long run of digits cannot overflow. The cap lies above U+10FFFF, so
        // CharRef turns such a value into "?".
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
      }
      CharRef(static_cast<uint32_t>(value), inContent);
      return true;
    }
    uint32_t value = MarkupEntityReferenceValue(ref.data(), ref.size());
    if (value == 0) return false;
    CharRef(value, inContent);
    return true;
  }

  void Text(const std::string& text) {
    if (!started) {
      if (mode == kModeXml) {
        Fail(kMarkupNotWellFormed);
        return;
      }
      BeginHtmlIfNeeded();
    }
    // Text is content too, so elements the repair rules hold as pending are settled before it is
    // pushed.
    if (Repairing()) repair.ClosePendingEmpties(*this);
    std::string stored;
    if (inPre || inPlaintext || inTextarea) {
      stored = text;
    } else {
      // Turns each run of white space into one space, also at the ends: " a \n b " is stored as "
      // a b ". A doubled space between two neighbouring texts is left for Flush to remove.
      bool space = false;
      for (char c : text) {
        if (IsSpace(c)) {
          space = true;
          continue;
        }
        if (space) stored += ' ';
        space = false;
        stored += c;
      }
      if (space) stored += ' ';
    }
    Push(kEntryContent, 0, Store(stored));
  }

  void CharRef(uint32_t u, bool inContent) {
    if (inContent) {
      BeginHtmlIfNeeded();
      if (Repairing()) repair.ClosePendingEmpties(*this);
    }
    // Control characters become a space, 0 included. Inside pre and textarea they are kept, except
    // 0, which would end the stored string early.
    if (u < 32 && !inPre && !inTextarea) {
      u = 32;
    } else if (u == 0) {
      return;
    } else if (u == 0xA0 || u == 0xAD) {
      // No-break space and soft hyphen go out as numeric entities, so here the index field holds
      // the code point and not a table offset.
      Push(kEntryEntity, 0, static_cast<int32_t>(u));
      return;
    }
    std::string bytes;
    // Surrogates and values past U+10FFFF are no characters.
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
      bytes = "?";
    } else if (u < 0x80) {
      bytes += static_cast<char>(u);
    } else if (u < 0x800) {
      bytes += static_cast<char>(0xC0 | (u >> 6));
      bytes += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      bytes += static_cast<char>(0xE0 | (u >> 12));
      bytes += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (u >> 18));
      bytes += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (u & 0x3F));
    }
    const BrowserDevOps& dev = browser_DevOps();
    // 106 is UTF-8, which needs no conversion. For another native set, a character that cannot be
    // converted, or whose result contains a NUL, becomes "?", because the string table ends each
    // string at a NUL.
    if (bytes != "?" && dev.DevGetNativeCharset() != 106) {
      char out[16];
      int32_t length = sizeof out;
      if (dev.DevITextConvertFromUTF8(bytes.data(), static_cast<int32_t>(bytes.size()), out, &length) && length > 0 &&
          length <= static_cast<int32_t>(sizeof out) && std::memchr(out, 0, static_cast<size_t>(length)) == nullptr)
        bytes.assign(out, static_cast<size_t>(length));
      else
        bytes = "?";
    }
    Push(inContent ? kEntryContent : kEntryAttVal, 0, Store(bytes));
  }

  // ---- Token writing ----
  bool IndexInside(int32_t idx) const { return idx >= 0 && static_cast<uint32_t>(idx) < strings.pos; }

  // Works through the pending entries in order. `attrOpen` says that the last start tag still
  // needs the end of its attribute list, `hasContent` that its content bit was set, and
  // `startedHere` counts the start tags written in this call.
  int Flush() {
    bool attrOpen = false, hasContent = false;
    int startedHere = 0;
    uint32_t n = cs.num;
    int textareaFirst = -1;
    for (uint32_t i = 0; i < n && result == 0; ++i) {
      MarkupEntry t = cs.Get(i);
      switch (t.type) {
        case kEntryStagEnd:
          if (attrOpen) body.Byte(kEnd);
          attrOpen = false;
          break;
        case kEntryEntity:
          body.Byte(kEntity);
          body.MbUint(static_cast<uint32_t>(t.idx));
          break;
        case kEntryTag: {
          uint8_t code = static_cast<uint8_t>(t.tok & 0xFF);
          // Attributes directly follow their tag entry, so the next entry alone decides.
          attrOpen = i + 1 < n && cs.Get(i + 1).type == kEntryAtt;
          if (code == kMarkupTokenMeta && ForuaFalse(i, n)) {
            // A meta element for no user agent is dropped whole.
            i = SkipElement(i, n);
            attrOpen = false;
            break;
          }
          hasContent = false;
          // The content bit belongs to the tag byte, which is written first, so the entries up to
          // the next end tag are searched ahead for content or a child.
          for (uint32_t j = i + 1; j < n; ++j) {
            uint32_t k = cs.Get(j).type;
            if (k == kEntryEtag) break;
            if (k == kEntryContent || k == kEntryEntity || k == kEntryTag || k == kEntryVarEscape ||
                k == kEntryVarUnesc || k == kEntryVarNoesc) {
              hasContent = true;
              break;
            }
          }
          // Token 0x24 with both attributes and content becomes E4.
          uint8_t bits = static_cast<uint8_t>((attrOpen ? 0x80 : 0) | (hasContent ? 0x40 : 0));
          if (code != 0) {
            // The top two bits carry the flags, so a token may use only the lower six.
            if ((code & 0xC0) != 0) return FlushFail(kMarkupIllegalToken);
            body.Byte(static_cast<uint8_t>(code | bits));
          } else {
            if (!IndexInside(t.idx)) return FlushFail(kMarkupIllegalToken);
            // Must run before the texts are reached, since it changes entries further on in this
            // same pass.
            if (strcasecmp(reinterpret_cast<const char*>(strings.Data()) + t.idx, "textarea") == 0)
              textareaFirst = TextareaRule(i, n);
            body.Byte(static_cast<uint8_t>(kLiteral | bits));
            body.MbUint(static_cast<uint32_t>(t.idx));
          }
          ++startedHere;
          break;
        }
        case kEntryImpliedEnd:
          body.Byte(kEnd);
          inStyle = false;
          break;
        case kEntryAtt:
          if ((t.tok & 0xFF) != 0) {
            body.Byte(static_cast<uint8_t>(t.tok & 0xFF));
          } else {
            if (!IndexInside(t.idx)) return FlushFail(kMarkupIllegalToken);
            body.Byte(kLiteral);
            body.MbUint(static_cast<uint32_t>(t.idx));
          }
          break;
        case kEntryAttVal:
          if (t.idx == -1) break;
          if (!IndexInside(t.idx)) return FlushFail(kMarkupIllegalToken);
          body.Byte(kStrT);
          body.MbUint(static_cast<uint32_t>(t.idx));
          break;
        case kEntryContent: {
          if (!IndexInside(t.idx)) return FlushFail(kMarkupIllegalToken);
          int32_t idx = t.idx;
          const char* s = reinterpret_cast<const char*>(strings.Data()) + idx;
          // A leading space after a text that ended in one is skipped by moving the offset on by
          // one; the stored string is not changed. "a " and " b" come out as "a b".
          if (prevSpace && s[0] == ' ') ++idx;
          s = reinterpret_cast<const char*>(strings.Data()) + idx;
          size_t len = std::strlen(s);
          if (len > 0) prevSpace = s[len - 1] == ' ';
          // In XML a single space between tags is only layout and is left out. At the first entry
          // an end tag is assumed before it, because flushes during the scan follow one.
          if (mode == kModeXml && std::strcmp(reinterpret_cast<const char*>(strings.Data()) + t.idx, " ") == 0) {
            uint32_t before = i == 0 ? kEntryEtag : cs.Get(i - 1).type;
            uint32_t after = i + 1 < n ? cs.Get(i + 1).type : kEntryEmpty;
            if ((before == kEntryEtag || before == kEntryStagEnd) && (after == kEntryEtag || after == kEntryTag))
              break;
          }
          body.Byte(kStrT);
          body.MbUint(static_cast<uint32_t>(idx));
          break;
        }
        case kEntryEtag:
          // An element without content has no end byte: an empty one with token 0x24 and no
          // attributes is just the byte 24. If no start tag was written in this call, the element
          // was started in an earlier one and needs its end.
          if (hasContent || startedHere == 0) body.Byte(kEnd);
          hasContent = false;
          break;
        case kEntryVarEscape:
        case kEntryVarUnesc:
        case kEntryVarNoesc:
          if (!IndexInside(t.idx)) return FlushFail(kMarkupIllegalToken);
          body.Byte(t.type == kEntryVarEscape ? kExtT0 : t.type == kEntryVarUnesc ? kExtT1 : kExtT2);
          body.MbUint(static_cast<uint32_t>(t.idx));
          break;
        case 10:
        case 11:
        case 12:
        case 13:
          break;
        case kEntryEmpty:
          return FlushFail(kMarkupEmptyToken);
        default:
          return FlushFail(kMarkupIllegalToken);
      }
      // One check per entry is enough, because the buffer remembers a failed write.
      if (body.failed) return FlushFail(kMarkupNoMemory);
    }
    (void)textareaFirst;
    while (cs.num > 0) cs.Pop(nullptr);
    return result;
  }
  int FlushFail(int code) {
    Fail(code);
    return result;
  }
  bool ForuaFalse(uint32_t i, uint32_t n) const {
    for (uint32_t j = i + 1; j < n; ++j) {
      MarkupEntry e = cs.Get(j);
      // Only the attributes of this start tag count, not those of elements inside it.
      if (e.type == kEntryStagEnd) return false;
      if (e.type == kEntryAtt && (e.tok & 0xFF) == kAttrForuaFalse) return true;
    }
    return false;
  }
  // The last entry of the element starting at i (its end tag, or the end).
  uint32_t SkipElement(uint32_t i, uint32_t n) const {
    int depth = 0;
    for (uint32_t j = i + 1; j < n; ++j) {
      uint32_t k = cs.Get(j).type;
      if (k == kEntryTag) ++depth;
      if (k == kEntryEtag || k == kEntryImpliedEnd) {
        // Nested elements raise the depth, so the end found is the element's own. If it is not
        // pending yet, the last pending entry is returned.
        if (depth == 0) return j;
        --depth;
      }
    }
    return n - 1;
  }
  // Control bytes at the start of the textarea's first text and at the end
  // of the last text of the pending entries are left out.
  int TextareaRule(uint32_t i, uint32_t n) {
    int first = -1;
    for (uint32_t j = i + 1; j < n; ++j) {
      MarkupEntry e = cs.Get(j);
      if (e.type == kEntryEtag) break;
      if (e.type == kEntryContent && IndexInside(e.idx)) {
        first = static_cast<int>(j);
        const uint8_t* s = strings.Data() + e.idx;
        int32_t skip = 0;
        while (s[skip] >= 1 && s[skip] <= 31) ++skip;
        // The start is trimmed by moving the entry's offset, which then has to be copied back to
        // the stack. A text "\r\nabc\n" first loses two bytes this way, then its last one below.
        e.idx += skip;
        std::memcpy(cs.At(j), &e, sizeof e);
        break;
      }
    }
    if (first < 0) return first;
    for (uint32_t j = n; j-- > static_cast<uint32_t>(first);) {
      MarkupEntry e = cs.Get(j);
      if (e.type != kEntryContent || !IndexInside(e.idx)) continue;
      uint8_t* s = strings.Data() + e.idx;
      size_t len = std::strlen(reinterpret_cast<char*>(s));
      while (len > 0 && s[len - 1] >= 1 && s[len - 1] <= 31) s[--len] = 0;
      break;
    }
    return first;
  }

  int Finish() {
    if (Repairing()) {
      // Elements still open at the end of the text, the root included, get implied ends.
      while (open.num > 0) {
        open.Pop(nullptr);
        Push(kEntryImpliedEnd, 0, -1);
      }
    }
    open.Clear();
    if (result != 0 && result != kMarkupStopped) return result;
    result = 0;
    Flush();
    cs.Clear();
    if (result != 0) return result;
    // Byte drops its data once a growth has failed, so the flag is tested after the last write.
    for (int i = 0; i < 5; ++i) body.Byte(kEnd);
    if (body.failed) return kMarkupNoMemory;
    return 0;
  }

  // Header, string table and body into the document handle.
  int Assemble(HZN32MID document) {
    uint32_t L = strings.pos;
    // One byte for the 03 and then three numbers. With public id 1 and 300 bytes of strings that
    // is 1 + 1 + 1 + 2 = 5. A wrong size here would let the copies below run past the handle.
    uint32_t H = 1 + MbUintSize(publicId) + MbUintSize(0) + MbUintSize(L);
    uint32_t N = H + L + body.pos;
    // The source text is overwritten. That works because strings and body lie in handles of their
    // own and scanning is over.
    if (!MemSetMIDSizeLevel(document, N, kImportance)) return kMarkupNoMemory;
    uint8_t* out = static_cast<uint8_t*>(HZN32GetMIDData(document));
    uint8_t* p = out;
    *p++ = 0x03;
    // Writes the same number format as HandleBuffer::MbUint, but into space that is already sized.
    auto put = [&p](uint32_t v) {
      uint8_t bytes[5];
      int n = 0;
      do {
        bytes[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
      } while (v != 0);
      while (n > 0) {
        --n;
        *p++ = static_cast<uint8_t>(bytes[n] | (n > 0 ? 0x80 : 0));
      }
    };
    put(publicId);
    put(0);
    put(L);
    if (L > 0) std::memcpy(p, strings.Data(), L);
    p += L;
    if (body.pos > 0) std::memcpy(p, body.Data(), body.pos);
    return 0;
  }
};

// The one instance is reused by each compile, so a second compile must not start while one is
// running: its Reset would free the buffers in use.
Compiler gCompiler;

}  // namespace

// ---- The scanner ----
namespace {

// kContent is the resting state. A start tag goes through kTagAttrs and kAttrValue and back to it,
// an end tag through kEndTagTail; the other states skip or copy a section until its own end mark.
enum class State {
  kContent,
  kEndTagTail,
  kTagAttrs,
  kAttrValue,
  kCdata,
  kDeclaration,
  kDoctype,
  kMarkedSection,
  kPi,
  kPiValue,
  kScript,
  kScriptComment,
  kAsync,
};

// An attribute and value that share one token. With `prefix` the token covers only the beginning
// of the value, and the rest follows as a string.
struct FixedValue {
  const char* attribute;
  const char* value;
  uint8_t token;
  bool prefix;
};

constexpr FixedValue kFixedValues[] = {
    {"align", "bottom", 0x06, false},
    {"align", "center", 0x07, false},
    {"align", "left", 0x08, false},
    {"align", "middle", 0x09, false},
    {"align", "right", 0x0A, false},
    {"align", "top", 0x0B, false},
    {"cache-control", "no-cache", 0x64, false},
    {"content", "application/vnd.wap.wmlc;charset=", 0x5C, true},
    {"emptyok", "false", 0x10, false},
    {"emptyok", "true", 0x11, false},
    {"enctype", "application/x-www-form-urlencoded", 0x60, false},
    {"enctype", "multipart/form-data", 0x61, false},
    {"forua", "false", 0x56, false},
    {"forua", "true", 0x57, false},
    {"href", "http://", 0x4B, true},
    {"href", "https://", 0x4C, true},
    {"http-equiv", "content-type", 0x5B, false},
    {"http-equiv", "expires", 0x5D, false},
    {"method", "get", 0x1B, false},
    {"method", "post", 0x1C, false},
    {"mode", "nowrap", 0x1D, false},
    {"mode", "wrap", 0x1E, false},
    {"multiple", "false", 0x1F, false},
    {"multiple", "true", 0x20, false},
    {"optional", "false", 0x28, false},
    {"optional", "true", 0x29, false},
    {"ordered", "false", 0x34, false},
    {"ordered", "true", 0x33, false},
    {"sendreferer", "false", 0x2F, false},
    {"sendreferer", "true", 0x30, false},
    {"src", "http://", 0x58, true},
    {"src", "https://", 0x59, true},
    {"type", "accept", 0x38, false},
    {"type", "delete", 0x39, false},
    {"type", "help", 0x3A, false},
    {"type", "password", 0x3B, false},
    {"type", "onpick", 0x3C, false},
    {"type", "onenterbackward", 0x3D, false},
    {"type", "onenterforward", 0x3E, false},
    {"type", "onshow", 0x42, false},
    {"type", "onhide", 0x43, false},
    {"type", "ontimer", 0x3F, false},
    {"type", "options", 0x45, false},
    {"type", "prev", 0x46, false},
    {"type", "reset", 0x47, false},
    {"type", "text", 0x48, false},
    {"type", "vnd", 0x49, false},
};

class Scanner {
 public:
  Scanner(Compiler& c, const char* text, size_t length) : c_(c), p_(text), end_(text + length) {}

  // 0 at the end of input, or the compile's failure code.
  int Run() {
    while (p_ < end_) {
      Step();
      // Tested after each step, so a failure or a stop request ends the scan at once.
      if (c_.result != 0) return c_.result;
    }
    return c_.result;
  }

 private:
  bool At(const char* word) const {
    size_t n = std::strlen(word);
    return static_cast<size_t>(end_ - p_) >= n && strncasecmp(p_, word, n) == 0;
  }
  bool Take(const char* word) {
    if (!At(word)) return false;
    p_ += std::strlen(word);
    return true;
  }
  // Gives a NUL past the end, which matches none of the character tests.
  char Peek(size_t k = 0) const { return p_ + k < end_ ? p_[k] : '\0'; }
  const char* NameEnd(const char* q) const {
    while (q < end_ && IsNameChar(*q)) ++q;
    return q;
  }
  void Jam() { c_.Fail(kMarkupScannerFailed); }

  // Pending white space before a tag, text or reference.
  void PendingAsSpace() {
    // Held-back white space becomes one space, but only inside a started document that is being
    // repaired; otherwise it is dropped. It goes straight to the compiler's Text, because the
    // scanner's own would come back here.
    if (pendingSpace_ && c_.started && c_.Repairing()) {
      pendingSpace_ = false;
      c_.Text(" ");
    }
    pendingSpace_ = false;
  }
  void PendingDrop() { pendingSpace_ = false; }
  void Text(const std::string& text) {
    PendingAsSpace();
    c_.Text(text);
  }
  bool Verbatim() const { return c_.inPre || c_.inPlaintext || c_.inTextarea; }
  void BeginRemembered() {
    // The verbatim modes begin only when the start tag is complete. Set earlier, inPlaintext or
    // inTextarea would keep TagAttrs from closing the tag itself.
    if (startPre_) c_.inPre = true;
    if (startPlaintext_) c_.inPlaintext = true;
    if (startTextarea_) c_.inTextarea = true;
    startPre_ = startPlaintext_ = startTextarea_ = false;
  }

  void Step() {
    switch (state_) {
      case State::kContent: Content(); break;
      case State::kEndTagTail: EndTagTail(); break;
      case State::kTagAttrs: TagAttrs(); break;
      case State::kAttrValue: AttrValue(); break;
      case State::kCdata:
        // Markup and references have no meaning in here, so each character goes out as text until
        // the end mark.
        if (Take("]]>")) {
          state_ = State::kContent;
        } else {
          Text(std::string(1, *p_++));
        }
        break;
      case State::kDeclaration: Declaration(); break;
      case State::kDoctype: Doctype(); break;
      case State::kMarkedSection:
        // The full end mark has to be tried first; a lone "]" goes on as a declaration, which runs
        // to its ">".
        if (Take("]]>")) {
          state_ = State::kContent;
        } else if (*p_ == ']') {
          ++p_;
          comment_ = false;
          depth_ = 0;
          state_ = State::kDeclaration;
        } else {
          ++p_;
        }
        break;
      case State::kPi:
      case State::kPiValue: Pi(); break;
      case State::kScript:
        // Script text is skipped. Comments in it have a state of their own, so that a "</script>"
        // inside one does not end the script.
        if (Take("</script>")) state_ = State::kContent;
        else if (Take("<!--")) state_ = State::kScriptComment;
        else ++p_;
        break;
      case State::kScriptComment:
        if (Take("-->")) state_ = State::kScript;
        else ++p_;
        break;
      case State::kAsync:
        if (Take("</async>") || Take("/>")) state_ = State::kContent;
        else ++p_;
        break;
    }
  }

  void Content() {
    char ch = *p_;
    if (ch == '<') {
      Markup();
      return;
    }
    if (ch == '&') {
      Ampersand();
      return;
    }
    if (ch == '$') {
      Dollar();
      return;
    }
    const char* q = p_;
    bool white = true;
    while (q < end_ && *q != '<' && *q != '&' && *q != '$') {
      if (!IsSpace(*q)) white = false;
      ++q;
    }
    std::string text(p_, static_cast<size_t>(q - p_));
    p_ = q;
    // White space alone before a tag is not yet text: a block element drops it, an inline one
    // turns it into a single space. Before "&" or "$" it is certainly followed by text and goes
    // out at once.
    if (white && (q >= end_ || *q == '<') && !Verbatim()) {
      pendingSpace_ = true;
      return;
    }
    Text(text);
  }

  void Ampersand() {
    if (At("&#x") || At("&#X")) {
      const char* q = p_ + 3;
      while (q < end_ && IsHex(*q)) ++q;
      // A newline may stand in for the semicolon and is consumed like it.
      if (q > p_ + 3 && q < end_ && (*q == ';' || *q == '\n')) {
        std::string ref(p_, static_cast<size_t>(q - p_));
        p_ = q + 1;
        PendingAsSpace();
        c_.Reference(ref + ";", true);
        return;
      }
      if (q > p_ + 3) {  // no terminator: the reference stays text
        std::string text(p_, static_cast<size_t>(q - p_));
        p_ = q;
        Text(text);
        return;
      }
      // Without digits only "&#" is taken as text, and the scan goes on at the "x".
      p_ += 2;
      Text("&#");
      return;
    }
    if (At("&#")) {
      const char* q = p_ + 2;
      while (q < end_ && IsDigit(*q)) ++q;
      if (q > p_ + 2 && q < end_ && (*q == ';' || *q == '\n' || *q == '<')) {
        std::string ref(p_, static_cast<size_t>(q - p_));
        // A "<" ends the number but is left in place, because it begins the next tag.
        p_ = *q == '<' ? q : q + 1;
        PendingAsSpace();
        c_.Reference(ref + ";", true);
        return;
      }
      p_ += 2;
      Text("&#");
      return;
    }
    const char* q = p_ + 1;
    while (q < end_ && (IsAlpha(*q) || IsDigit(*q))) ++q;
    if (q == p_ + 1) {
      ++p_;
      Text("&");
      return;
    }
    // Only a reference with a semicolon is looked up. "AT&T" therefore keeps its "&T" as text.
    bool semi = q < end_ && *q == ';';
    if (semi) ++q;
    std::string ref(p_, static_cast<size_t>(q - p_));
    p_ = q;
    if (semi && ref.size() <= kMarkupEntityReferenceMax) {
      PendingAsSpace();
      if (MarkupEntityReferenceValue(ref.data(), ref.size()) != 0) {
        c_.Reference(ref, true);
        return;
      }
      c_.Text(ref);
      return;
    }
    Text(ref);
  }

  void Dollar() {
    if (At("$$")) {
      p_ += 2;
      // The doubled sign is an escape only in WML; elsewhere both characters are text.
      Text(c_.mode == kModeWml ? "$" : "$$");
      return;
    }
    if (c_.mode == kModeWml) {
      // A variable is looked for in at most 256 characters and not across white space, a tag or a
      // reference.
      const char* q = p_;
      while (q < end_ && *q != '<' && *q != '&' && !IsSpace(*q) && q - p_ < 256) ++q;
      std::string rest(p_, static_cast<size_t>(q - p_));
      PendingAsSpace();
      if (!c_.started) c_.BeginHtmlIfNeeded();
      // Done before Variable pushes its entry, so that pending elements are settled ahead of this
      // content.
      c_.repair.ClosePendingEmpties(c_);
      size_t n = c_.Variable(rest, 0, true);
      if (n > 0) {
        p_ += n;
        return;
      }
    }
    ++p_;
    Text("$");
  }

  void Tag(bool end, const char* nameStart, const char* nameEnd) {
    std::string name(nameStart, static_cast<size_t>(nameEnd - nameStart));
    if (c_.Repairing()) {
      std::string local = name;
      size_t colon = local.find(':');
      // A namespace prefix is ignored for the lookup, so "x:b" is treated as "b". An element
      // without a token still goes on under its full name.
      if (colon != std::string::npos) local = local.substr(colon + 1);
      local = Lower(local);
      const MarkupElementRow* row = MarkupTokenElementLookup(local.data(), local.size());
      bool block = row != nullptr ? row->block != 0 : MarkupElementIsBlock(local.data(), local.size());
      if (block)
        PendingDrop();
      else
        PendingAsSpace();
      if (row != nullptr) {
        // White space has been dealt with first, so that a space before an inline tag lands ahead
        // of it.
        if (end)
          c_.EndTagToken(row->token);
        else
          c_.StartTagToken(row->token);
        return;
      }
    } else {
      PendingDrop();
    }
    if (end)
      c_.EndTagName("</" + name);
    else
      c_.StartTagName("<" + name);
  }

  bool IsRootName(const std::string& n) const {
    // These names, tested in lower case, start a document in XML mode. "mmc" does too, but callers
    // test it apart because it also sets the public id.
    return n == "xml" || n == "co" || n == "si" || n == "sl" || n == "o-ex:rights" || n == "bearer-choice";
  }

  void SkipSpaces() {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
  }

  void Markup() {
    // The longer openings are tested before the shorter ones they begin with: "<!--" and
    // "<![CDATA[" before "<![", and that before "<!".
    if (At("<!--")) {
      p_ += 4;
      c_.repair.ClosePendingEmpties(c_);
      // A comment inside a style element holds the style text, so its start is kept for
      // Declaration to pass on.
      commentStart_ = c_.inStyle ? p_ : nullptr;
      comment_ = true;
      state_ = State::kDeclaration;
      return;
    }
    if (At("<![CDATA[")) {
      p_ += 9;
      state_ = State::kCdata;
      return;
    }
    if (At("<![")) {
      p_ += 3;
      state_ = State::kMarkedSection;
      return;
    }
    if (At("<!>")) {
      p_ += 3;
      return;
    }
    if (At("<!")) {
      p_ += 2;
      if (IsAlpha(Peek())) {
        state_ = State::kDoctype;
      } else {
        c_.repair.ClosePendingEmpties(c_);
        comment_ = false;
        depth_ = 0;
        state_ = State::kDeclaration;
      }
      return;
    }
    if (At("<?") && IsAlpha(Peek(2))) {
      p_ += 2;
      p_ = NameEnd(p_);
      state_ = State::kPi;
      return;
    }
    if (At("</")) {
      EndTagOpen();
      return;
    }
    char next = Peek(1);
    // A digit after "<" marks this kind of document and opens an HTML root. TagAttrs then skips
    // the digits, as they cannot begin an attribute name.
    if (IsDigit(next)) {
      ++p_;
      c_.isMML = true;
      PendingDrop();
      c_.BeginDocument(kModeHtml, kMarkupRootToken, std::string());
      state_ = State::kTagAttrs;
      return;
    }
    // A "<" that begins no name is text, as in "a < b".
    if (!IsAlpha(next)) {
      if (next == '>') {
        p_ += 2;
        Text("<>");
      } else {
        ++p_;
        Text("<");
      }
      return;
    }
    const char* nameStart = p_ + 1;
    const char* nameEnd = NameEnd(nameStart);
    std::string name = Lower(std::string(nameStart, static_cast<size_t>(nameEnd - nameStart)));
    // Inside plaintext, and inside a textarea up to its own tag, markup is only text. Just "<name"
    // is taken here, and the rest is scanned as content.
    if (c_.inPlaintext || (c_.inTextarea && name != "textarea")) {
      std::string text(p_, static_cast<size_t>(nameEnd - p_));
      p_ = nameEnd;
      Text(text);
      return;
    }
    if (name == "dynamic" && nameEnd < end_ && *nameEnd == '>') {
      p_ = nameEnd + 1;
      return;
    }
    p_ = nameEnd;
    if (name == "html" || name == "wml") {
      SkipSpaces();
      PendingDrop();
      c_.BeginDocument(name == "wml" ? kModeWml : kModeHtml, kMarkupRootToken, std::string());
      state_ = State::kTagAttrs;
      return;
    }
    if (IsRootName(name) || name == "mmc") {
      SkipSpaces();
      PendingDrop();
      if (name == "mmc") c_.publicId = kMarkupMmcPublicId;
      c_.BeginDocument(kModeXml, 0, std::string(nameStart, static_cast<size_t>(nameEnd - nameStart)));
      state_ = State::kTagAttrs;
      return;
    }
    if (name == "script" || name == "async") {
      PendingAsSpace();
      c_.repair.CloseTextareaOrTitle(c_);
      c_.repair.ClosePendingEmpties(c_);
      // The state starts right behind the name, so the attributes are skipped along with the
      // element's content.
      state_ = name == "script" ? State::kScript : State::kAsync;
      return;
    }
    if (name == "plaintext" || name == "pre" || name == "textarea") {
      PendingAsSpace();
      if (name == "plaintext") startPlaintext_ = true;
      if (name == "pre") startPre_ = true;
      if (name == "textarea") startTextarea_ = true;
      // Started by name, not through the token lookup; EndTagOpen closes these three by name to
      // match.
      c_.StartTagName("<" + std::string(nameStart, static_cast<size_t>(nameEnd - nameStart)));
      state_ = State::kTagAttrs;
      return;
    }
    Tag(false, nameStart, nameEnd);
    if (c_.result == 0) state_ = State::kTagAttrs;
  }

  void EndTagOpen() {
    char next = Peek(2);
    if (next == '>') {
      p_ += 3;
      Text("</>");
      return;
    }
    if (IsDigit(next)) {
      p_ += 3;
      SkipSpaces();
      c_.EndTagToken(kMarkupRootToken);
      state_ = State::kEndTagTail;
      return;
    }
    // Only the "<" is used up, and the slash is then read as ordinary content.
    if (!IsAlpha(next)) {
      ++p_;
      Text("<");
      return;
    }
    const char* nameStart = p_ + 2;
    const char* nameEnd = NameEnd(nameStart);
    std::string raw(nameStart, static_cast<size_t>(nameEnd - nameStart));
    std::string name = Lower(raw);
    if ((name == "script" || name == "async") && nameEnd < end_ && *nameEnd == '>') {
      p_ = nameEnd + 1;
      if (state_ == State::kScript || state_ == State::kAsync) state_ = State::kContent;
      return;
    }
    if ((c_.inPlaintext && name != "plaintext") || (c_.inTextarea && name != "textarea")) {
      std::string text(p_, static_cast<size_t>(nameEnd - p_));
      p_ = nameEnd;
      Text(text);
      return;
    }
    p_ = nameEnd;
    SkipSpaces();
    if (name == "html" || name == "wml") {
      PendingDrop();
      c_.EndTagToken(kMarkupRootToken);
    } else if (IsRootName(name) || name == "mmc") {
      PendingDrop();
      c_.EndTagName("</" + raw);
    } else if (name == "plaintext" || name == "pre" || name == "textarea") {
      // The mode ends before the end tag is handled, because EndTagTail does not close a tag while
      // inPlaintext or inTextarea is still set.
      if (name == "plaintext") c_.inPlaintext = false;
      if (name == "pre") c_.inPre = false;
      if (name == "textarea") c_.inTextarea = false;
      PendingAsSpace();
      c_.EndTagName("</" + raw);
    } else {
      Tag(true, nameStart, nameEnd);
    }
    state_ = State::kEndTagTail;
  }

  void EndTagTail() {
    char ch = *p_;
    // A "<" ends an unclosed end tag and stays in place for the next step.
    if (ch == '>' || ch == '<') {
      if (ch == '>') ++p_;
      if (!c_.inPlaintext && !c_.inTextarea) c_.CloseStartTag();
      BeginRemembered();
      state_ = State::kContent;
      return;
    }
    // White space directly after the name was already skipped, so "</p" with the ">" on the next
    // line is fine. A newline after other characters fails the compile.
    if (ch == '\n') {
      Jam();
      return;
    }
    ++p_;
  }

  // A fixed attribute value at q (after `=` and white space): the rule's
  // length, or 0.
  size_t FixedMatch(const char* q, const FixedValue& f, bool* quoted) const {
    size_t n = std::strlen(f.value);
    // `q` may stand at the end of the text; the NULs that MarkupCompileText adds there keep this
    // read inside the handle.
    char quote = *q == '"' || *q == '\'' ? *q : 0;
    const char* v = quote != 0 ? q + 1 : q;
    if (static_cast<size_t>(end_ - v) < n || strncasecmp(v, f.value, n) != 0) return 0;
    const char* after = v + n;
    *quoted = quote != 0;
    if (quote != 0) {
      if (after < end_ && *after == quote) return static_cast<size_t>(after + 1 - q);
      // Only the content prefix carries its quoted rest.
      if (f.prefix && std::strcmp(f.attribute, "content") == 0) return static_cast<size_t>(after - q);
      return 0;
    }
    if (f.prefix) return static_cast<size_t>(after - q);
    // An unquoted value must end here too, so that align=lefty is not taken for "left".
    if (after >= end_ || IsSpace(*after) || *after == '>' || *after == '/') return static_cast<size_t>(after - q);
    return 0;
  }

  void TagAttrs() {
    char ch = *p_;
    if (ch == '>') {
      ++p_;
      if (!c_.inPlaintext && !c_.inTextarea) c_.CloseStartTag();
      BeginRemembered();
      state_ = State::kContent;
      return;
    }
    if (At("/>")) {
      p_ += 2;
      c_.EmptyTagEnd();
      // An empty tag has no content, so a verbatim mode it announced must not begin.
      startPre_ = startPlaintext_ = startTextarea_ = false;
      state_ = State::kContent;
      return;
    }
    // A new tag inside an unclosed one ends it; the "<" is left for Content.
    if (ch == '<') {
      c_.CloseStartTag();
      BeginRemembered();
      state_ = State::kContent;
      return;
    }
    if (!IsAlpha(ch)) {
      ++p_;
      return;
    }
    const char* nameEnd = NameEnd(p_);
    std::string name(p_, static_cast<size_t>(nameEnd - p_));
    std::string lower = Lower(name);
    const char* q = nameEnd;
    while (q < end_ && IsSpace(*q)) ++q;
    // No equals sign follows, so the attribute has no value. The white space that was looked over
    // is left for the next step.
    if (q >= end_ || *q != '=') {
      p_ = nameEnd;
      c_.AttrBoolean(name);
      return;
    }
    ++q;
    while (q < end_ && IsSpace(*q)) ++q;
    if (c_.Repairing()) {
      for (const FixedValue& f : kFixedValues) {
        if (lower != f.attribute) continue;
        bool quoted = false;
        size_t n = FixedMatch(q, f, &quoted);
        if (n == 0) continue;
        c_.AttrToken(f.token);
        p_ = q + n;
        // After a prefix the rest of the value is read by AttrValue. For a quoted content value
        // the quote is remembered as its end, unless the value stopped right at the prefix and its
        // closing quote is already consumed.
        if (f.prefix && (!quoted || std::strcmp(f.attribute, "content") == 0) &&
            !(quoted && p_ > q && p_[-1] == *q)) {
          restQuote_ = quoted ? *q : 0;
          state_ = State::kAttrValue;
        }
        return;
      }
    }
    p_ = q;
    restQuote_ = 0;
    // These four hold URL data but are written by name, so the flag AttrToken would set is set
    // here.
    if (lower == "postdata" || lower == "vars" || lower == "sends" || lower == "receives") {
      c_.urlAttr = true;
      c_.AttrName(name);
    } else if (lower == "for" || !c_.Repairing()) {
      c_.AttrName(name);
    } else if (const MarkupAttributeRow* row = MarkupAttributeLookup(lower.data(), lower.size())) {
      c_.AttrToken(row->token);
    } else {
      c_.AttrName(name);
    }
    state_ = State::kAttrValue;
  }

  void AttrValue() {
    char ch = *p_;
    if (restQuote_ != 0) {
      // The rest of a quoted value after its fixed prefix.
      const char* q = p_;
      while (q < end_ && *q != restQuote_) ++q;
      std::string value(p_, static_cast<size_t>(q - p_));
      p_ = q < end_ ? q + 1 : q;
      restQuote_ = 0;
      c_.AttrValue(value, 2);
      state_ = State::kTagAttrs;
      return;
    }
    if (ch == '"' || ch == '\'') {
      const char* q = p_ + 1;
      while (q < end_ && *q != ch) ++q;
      // A closing quote is searched across line breaks and ">". If there is none, only the opening
      // quote is skipped and the value is read as unquoted.
      if (q < end_) {
        std::string value(p_, static_cast<size_t>(q + 1 - p_));
        p_ = q + 1;
        c_.AttrValue(value, ch == '"' ? 0 : 1);
        state_ = State::kTagAttrs;
        return;
      }
      ++p_;
      return;
    }
    if (At("/>")) {
      state_ = State::kTagAttrs;
      return;
    }
    if (ch == '>') {
      ++p_;
      c_.CloseStartTag();
      BeginRemembered();
      state_ = State::kContent;
      return;
    }
    // TagAttrs has passed the white space after "=", so a newline here follows a fixed prefix, a
    // backtick or an unmatched quote, and it fails the compile.
    if (ch == '\n') {
      Jam();
      return;
    }
    if (IsSpace(ch) || ch == '`') {
      ++p_;
      return;
    }
    const char* q = p_;
    while (q < end_ && !IsSpace(*q) && *q != '>') ++q;
    if (q - p_ == 1 && *p_ == '<') {
      state_ = State::kTagAttrs;
      return;
    }
    std::string value(p_, static_cast<size_t>(q - p_));
    p_ = q;
    c_.AttrValue(value, 2);
    state_ = State::kTagAttrs;
  }

  void Declaration() {
    if (comment_) {
      if (At("-->")) {
        // Only a comment that began inside a style element has a start mark; its text is passed
        // on, and any other comment is dropped.
        if (commentStart_ != nullptr && p_ > commentStart_ && c_.inStyle)
          c_.Text(std::string(commentStart_, static_cast<size_t>(p_ - commentStart_)));
        commentStart_ = nullptr;
        p_ += 3;
        state_ = State::kContent;
        return;
      }
      ++p_;
      return;
    }
    char ch = *p_++;
    // Brackets inside the declaration are counted, so in "<!(a <b> c)>" the first ">" only lowers
    // the depth and the second ends it.
    if (ch == '<') {
      ++depth_;
    } else if (ch == '>') {
      if (depth_ == 0)
        state_ = State::kContent;
      else
        --depth_;
    }
  }

  void Doctype() {
    char ch = *p_;
    // Quoted identifiers are skipped whole, so that a ">" in one does not end the declaration.
    // Without a closing quote the rest of the text is skipped.
    if (ch == '"' || ch == '\'') {
      const char* q = p_ + 1;
      while (q < end_ && *q != ch) ++q;
      p_ = q < end_ ? q + 1 : q;
      return;
    }
    ++p_;
    if (ch == '>') state_ = State::kContent;
  }

  void Pi() {
    if (Take("?>") || Take(">")) {
      state_ = State::kContent;
      return;
    }
    char ch = *p_;
    // A quoted value is skipped as a unit, so a "?>" inside it does not end the instruction.
    if (state_ == State::kPiValue && (ch == '"' || ch == '\'')) {
      const char* q = p_ + 1;
      while (q < end_ && *q != ch) ++q;
      p_ = q < end_ ? q + 1 : q;
      state_ = State::kPi;
      return;
    }
    if (ch == '=') {
      ++p_;
      state_ = State::kPiValue;
      return;
    }
    if (state_ == State::kPiValue && !IsSpace(ch)) {
      while (p_ < end_ && !IsSpace(*p_) && *p_ != '>' && *p_ != '?') ++p_;
      state_ = State::kPi;
      return;
    }
    ++p_;
  }

  Compiler& c_;
  const char* p_;
  const char* end_;
  State state_ = State::kContent;
  bool pendingSpace_ = false;
  bool startPre_ = false, startPlaintext_ = false, startTextarea_ = false;
  bool comment_ = false;
  int depth_ = 0;
  char restQuote_ = 0;
  // Points into the source text, which stays locked during the scan.
  const char* commentStart_ = nullptr;
};

// Replaces the document's content by the message of a code.
int ReportError(HZN32MID document, int code) {
  const char* text = MarkupErrorText(code);
  uint32_t n = static_cast<uint32_t>(std::strlen(text)) + 1;
  // If the resize fails the document keeps its content, and the caller still gets the code.
  if (MemSetMIDSizeLevel(document, n, kImportance)) std::memcpy(HZN32GetMIDData(document), text, n);
  return code;
}

}  // namespace

const char* MarkupErrorText(int code) {
  switch (code) {
    case 1: return "Illegal token in document";
    case 2: return "Empty token";
    case 3: return "Illegal tag close";
    case 4: return "Declaration subsets are not allowed";
    case 5: return "Illegal character in markup declaration";
    case 6: return "Empty start tag";
    case 7: return "Empty end tag";
    case 8: return "Unclosed tag";
    case 9: return "Document is not well formed";
    case 10: return "Net tag e.g. <br/> not allowed in CHTML";
    case 11: return "Could not match a rule on input";
    case 12: return "Internal error";
    default: return "Unknown error";
  }
}

int MarkupCompileText(int, HZN32MID document) {
  if (document == kNoMID) return kMarkupNoMemory;
  const BrowserDevOps& dev = browser_DevOps();
  dev.DevBeginBusy();
  Compiler& c = gCompiler;
  c.Reset();
  if (!c.body.Open(kBodyStart) || !c.strings.Open(kBodyStart)) {
    c.Reset();
    dev.DevEndBusy();
    return ReportError(document, kMarkupNoMemory);
  }
  uint32_t size = HZN32GetMIDSize(document);
  // Longer sources are cut at the limit, and the rest is not compiled.
  if (size > kMarkupSourceLimit) size = kMarkupSourceLimit;
  if (!MemSetMIDSizeLevel(document, size + 2, kImportance)) {
    c.Reset();
    dev.DevEndBusy();
    return kMarkupNoMemory;
  }
  // The scanner keeps raw pointers into the text while the compiler allocates, so the handle stays
  // locked for the whole scan. Assemble resizes it only after the unlock.
  char* text = static_cast<char*>(HZN32LockMID(document));
  text[size] = '\0';
  text[size + 1] = '\0';
  int scanned = Scanner(c, text, size).Run();
  HZN32UnlockMID(document);
  dev.DevEndBusy();
  int code = scanned;
  // A stop request is not an error: the result is cleared and the part read so far is completed as
  // a document.
  if (code == 0 || code == kMarkupStopped) {
    c.result = 0;
    // Writes what came after the last end tag. Finish then adds the implied ends in a flush of its
    // own.
    code = c.Flush();
    if (code == 0) code = c.Finish();
    if (code == 0) code = c.Assemble(document);
  }
  c.Reset();
  // Only for these two codes does a message replace the document; for any other the caller gets
  // just the code.
  if (code == kMarkupNotWellFormed || code == kMarkupNoMemory) return ReportError(document, code);
  return code;
}
