/*
 * Keeps key and value entries sorted inside segment 0 of a store. A key is expanded from a prefix
 * handle and a format, then split into a store name and an entry name. Open copies the segment
 * into an Area and checks it, Search finds the entry, and an edit ends with SetDataSize and Close,
 * which put a new segment in place. StoreWrite and StoreWriteList are called only by the commit
 * functions. Set, get, delete, count, child name and commit go through a replaceable table;
 * StoreKeyDeleteTree, StoreKeyNames and StoreKeyCommitAll work on the stores directly.
 */
#include "handset_app/browser/core/navbase/store_keys.h"

#include <cstdarg>
#include <cstring>
#include <utility>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/store/store.h"

namespace {

constexpr char kTemporaryStore[] = "tmp:";
// Compared with the beginning of the whole key, so phonebook:x is refused just like phone:x.
constexpr const char* kReservedStores[] = {"phone", "device", "internal"};

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void PutBe32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

// Eight bytes of lengths plus key and value, rounded up to a multiple of 4. A key of 5 and a value
// of 6 give 22 & ~3 = 20, one byte of it padding.
uint32_t EntrySize(uint64_t keyLen, uint64_t valueLen) {
  return static_cast<uint32_t>((keyLen + valueLen + 11) & ~uint64_t{3});
}

// With toLastNonZero only trailing zeros are cut and inner ones stay; otherwise the text ends at
// its first zero. The bytes a, 0, b, 0 give three characters the first way and one the other.
std::string HandleText(HZN32MID mid, bool toLastNonZero) {
  if (mid == kNoMID) return {};
  const char* text = static_cast<const char*>(HZN32GetMIDData(mid));
  uint32_t size = HZN32GetMIDSize(mid);
  if (text == nullptr) return {};
  if (toLastNonZero) {
    while (size > 0 && text[size - 1] == '\0') --size;
    return std::string(text, size);
  }
  return std::string(text, strnlen(text, size));
}

// The key: its text, the store-name length and the store (kNoStoreIndex
// when empty or refused).
struct Key {
  std::string text;
  // Never more than the text's length, which both substr calls need. For a:b it is 2, giving store
  // a: and entry b.
  uint32_t prefixLen = 0;
  std::string Entry() const { return text.substr(prefixLen); }
  std::string StoreName() const { return text.substr(0, prefixLen); }
};

// Appends the expanded format to the prefix text. A null format gives the prefix alone, and a null
// string or empty handle argument adds nothing.
std::string Expand(HZN32MID prefix, const char* format, va_list args) {
  std::string key = HandleText(prefix, true);
  if (format == nullptr) return key;
  int used = 0;
  for (const char* f = format; *f != '\0'; ++f) {
    const unsigned char c = static_cast<unsigned char>(*f);
    if (c != '%') {
      // Control characters in the format are dropped, except line feed and carriage return. Text
      // that comes from arguments is not filtered.
      if (c >= 0x20 || c == '\n' || c == '\r') key.push_back(static_cast<char>(c));
      continue;
    }
    const char conv = *++f;
    if (conv == '\0') break;
    if (conv == '%') {
      key.push_back('%');
      continue;
    }
    // Another conversion letter is skipped without taking an argument from the list.
    if (conv != 'd' && conv != 'x' && conv != 's' && conv != 'S') continue;
    if (used >= kMaxFormatArgs) {
      BrowserAssertFailed(kStoreKeyFile, __LINE__, "i < MAX_FORMAT_ARGS");
      continue;
    }
    ++used;
    if (conv == 'd' || conv == 'x') {
      key += std::to_string(va_arg(args, int));
    } else if (conv == 's') {
      const char* text = va_arg(args, const char*);
      if (text != nullptr) key += text;
    } else {
      // Conversion S takes a handle, where s takes a C string.
      key += HandleText(va_arg(args, HZN32MID), false);
    }
  }
  return key;
}

// A refused key comes back empty with prefixLen 0. FindStore then yields no store, and the
// operation ends without touching one.
Key MakeKey(std::string text) {
  Key key;
  key.text = std::move(text);
  key.prefixLen = StoreKeyPrefixLength(key.text);
  for (const char* reserved : kReservedStores) {
    if (key.text.compare(0, std::strlen(reserved), reserved) == 0) {
      BrowserAssertFailed(kStoreKeyFile, __LINE__, "!\"Invalid Lexo Key!\"");
      return Key{};
    }
  }
  return key;
}

StoreIndex FindStore(const Key& key, bool create) {
  if (key.prefixLen == 0) return kNoStoreIndex;
  std::string name = key.StoreName();
  StoreIndex index = StoreFind(name.c_str(), kStoreKeySubsystem);
  // Only KeySet asks for creation; looking up, listing or deleting a key does not bring a store
  // into being.
  if (index == kNoStoreIndex && create) index = StoreFindOrCreate(name.c_str(), kStoreKeySubsystem);
  return index;
}

// The entry area of a store as bytes, with the offsets of its entries;
// from the first entry whose lengths run past the area, or whose key is
// empty or not after the one before (the searches need the order), the
// entries are dropped.
struct Area {
  // Big-endian total size, counting its own 4 bytes, then the entries: key length, value length,
  // key, value and zero padding.
  std::string bytes;
  // Counted from the start of bytes, ascending. An edit of bytes makes them stale, so callers look
  // up first, edit once and close.
  std::vector<uint32_t> offsets;
  bool repaired = false;  // the stored area was cut to its good entries
  uint32_t KeyLen(size_t i) const { return Be32(U() + offsets[i]); }
  uint32_t ValueLen(size_t i) const { return Be32(U() + offsets[i] + 4); }
  const char* KeyText(size_t i) const { return bytes.data() + offsets[i] + 8; }
  const uint8_t* U() const { return reinterpret_cast<const uint8_t*>(bytes.data()); }
};

void Index(Area& area) {
  area.offsets.clear();
  uint32_t size = static_cast<uint32_t>(area.bytes.size());
  uint32_t dataSize = size >= 4 ? Be32(area.U()) : 4;
  // A stored size outside 4 to the real size is not used; the scan then covers the bytes that are
  // there.
  if (dataSize < 4 || dataSize > size) dataSize = size < 4 ? 4 : size;
  uint32_t at = 4;
  while (at + 8 <= dataSize) {
    // Held in 64 bits so that two huge lengths cannot wrap round and pass the end check.
    const uint64_t keyLen = Be32(area.U() + at), valueLen = Be32(area.U() + at + 4);
    const uint64_t entry = (keyLen + valueLen + 11) & ~uint64_t{3};
    if (at + entry > dataSize || keyLen == 0) break;
    if (!area.offsets.empty()) {
      // Keys must strictly rise, so a duplicate ends the scan as well.
      const size_t last = area.offsets.size() - 1;
      if (StoreKeyLexoCompare(area.KeyText(last), area.KeyLen(last), area.bytes.data() + at + 8,
                              static_cast<uint32_t>(keyLen)) >= 0)
        break;
    }
    area.offsets.push_back(at);
    at += static_cast<uint32_t>(entry);
  }
  if (at != dataSize) BrowserAssertFailed(kStoreKeyFile, __LINE__, "e == storeEnd");
  // Set when bytes were cut off or the stored size disagreed. KeySet reads it to decide whether an
  // unchanged value may skip the write.
  area.repaired = at != size || (size >= 4 && Be32(area.U()) != size);
  area.bytes.resize(at < 4 ? 4 : at, '\0');
  std::string head;
  PutBe32(head, static_cast<uint32_t>(area.bytes.size()));
  area.bytes.replace(0, 4, head);
}

// Returns a private copy and releases the segment at once. Changes reach the store only through
// Close.
Area Open(StoreIndex index) {
  Area area;
  HZN32MID seg = StoreSegGetMID(index, 0);
  if (seg != kNoMID) {
    area.bytes.assign(static_cast<const char*>(HZN32GetMIDData(seg)), HZN32GetMIDSize(seg));
    HZN32MemDecUseCount(seg);
  }
  // The explicit length matters, as the literal starts with zero bytes. It is the header of an
  // area without entries.
  if (area.bytes.size() < 4) area.bytes.assign("\0\0\0\4", 4);
  Index(area);
  return area;
}

// Gives the area back as the store's segment 0, cut to its data size.
void Close(StoreIndex index, const Area& area) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(area.bytes.size()), 0);
  // Without a handle the stored segment stays as it was.
  if (mid == kNoMID) return;
  std::memcpy(HZN32GetMIDData(mid), area.bytes.data(), area.bytes.size());
  StoreSegSetMID(index, 0, mid);
}

// The position of `entry`: found when equal, else where it belongs.
size_t Search(const Area& area, const std::string& entry, bool* found) {
  *found = false;
  // Halves the range until low is the first entry not below the wanted one. With a, c, e and
  // wanted d: middle 1 is below, low becomes 2; middle 2 is above, high becomes 2; the result is
  // 2, where d belongs. An empty name gives 0.
  size_t low = 0, high = area.offsets.size();
  while (low < high) {
    const size_t middle = (low + high) / 2;
    int order = StoreKeyLexoCompare(area.KeyText(middle), area.KeyLen(middle), entry.data(),
                                    static_cast<uint32_t>(entry.size()));
    if (order == 0) {
      *found = true;
      return middle;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Needed after each change of length and before Close, because the next Open trusts this size to
// find the end of the entries.
void SetDataSize(Area& area) {
  std::string head;
  PutBe32(head, static_cast<uint32_t>(area.bytes.size()));
  area.bytes.replace(0, 4, head);
}

// The handle is exactly as long as the bytes; a caller that wants a closing zero adds it itself.
HZN32MID NewHandle(const std::string& bytes) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 0);
  if (mid != kNoMID && !bytes.empty()) std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  return mid;
}

// Replaces or inserts one entry. No value handle stores an empty value, and 0 is returned also
// when the key names no store.
int KeySet(const char* text, HZN32MID value) {
  Key key = MakeKey(text);
  StoreIndex index = FindStore(key, true);
  if (index == kNoStoreIndex) return 0;
  const std::string bytes = value != kNoMID ? std::string(static_cast<const char*>(HZN32GetMIDData(value)), HZN32GetMIDSize(value)) : std::string();
  const std::string entry = key.Entry();
  Area area = Open(index);
  bool found = false;
  const size_t at = Search(area, entry, &found);
  std::string record;
  PutBe32(record, static_cast<uint32_t>(entry.size()));
  PutBe32(record, static_cast<uint32_t>(bytes.size()));
  record += entry;
  record += bytes;
  // Zero padding makes records of equal content equal byte for byte, which the comparison below
  // depends on.
  record.resize(EntrySize(entry.size(), bytes.size()), '\0');
  if (found) {
    const uint32_t offset = area.offsets[at];
    // Taken from the old lengths, since the new record may be longer or shorter than the one it
    // replaces.
    const uint32_t oldSize = EntrySize(area.KeyLen(at), area.ValueLen(at));
    // The same non-empty value again leaves a sound store untouched.
    if (!bytes.empty() && !area.repaired && area.bytes.compare(offset, oldSize, record) == 0) return 0;
    area.bytes.replace(offset, oldSize, record);
  } else {
    // Inserting at the position Search gave keeps the order. Past the last entry this is the end
    // of the area, which Index has cut to the last good entry.
    const uint32_t offset = at < area.offsets.size() ? area.offsets[at] : static_cast<uint32_t>(area.bytes.size());
    area.bytes.insert(offset, record);
  }
  SetDataSize(area);
  Close(index, area);
  return 0;
}

HZN32MID KeyGet(const char* text) {
  Key key = MakeKey(text);
  StoreIndex index = FindStore(key, false);
  if (index == kNoStoreIndex) return kNoMID;
  Area area = Open(index);
  bool found = false;
  const size_t at = Search(area, key.Entry(), &found);
  if (!found) return kNoMID;
  // ValueLen leaves the padding out, so the caller gets the length that was set.
  return NewHandle(area.bytes.substr(area.offsets[at] + 8 + area.KeyLen(at), area.ValueLen(at)));
}

int KeyDelete(const char* text) {
  Key key = MakeKey(text);
  StoreIndex index = FindStore(key, false);
  if (index == kNoStoreIndex) return 0;
  Area area = Open(index);
  bool found = false;
  const size_t at = Search(area, key.Entry(), &found);
  // Deleting an absent key counts as success and writes nothing.
  if (!found) return 0;
  area.bytes.erase(area.offsets[at], EntrySize(area.KeyLen(at), area.ValueLen(at)));
  SetDataSize(area);
  Close(index, area);
  return 0;
}

// Measures the next name part: '!' stops at a bar, '*' at a dot, slash, colon or bar, and '+' at
// the first non-digit. For 12.url these give 6, 2 and 2. Another separator takes the whole rest.
size_t ComponentLength(const char* rest, size_t length, char separator) {
  size_t n = 0;
  while (n < length) {
    const char c = rest[n];
    if (separator == '!' && c == '|') break;
    if (separator == '*' && (c == '.' || c == '/' || c == ':' || c == '|')) break;
    if (separator == '+' && (c < '0' || c > '9')) break;
    ++n;
  }
  return n;
}

// The distinct children below a key, in stored order.
std::vector<std::string> Children(const char* text, char separator) {
  std::vector<std::string> names;
  Key key = MakeKey(text);
  StoreIndex index = FindStore(key, false);
  if (index == kNoStoreIndex) return names;
  Area area = Open(index);
  const std::string entry = key.Entry();
  bool found = false;
  std::string previous;
  bool hasPrevious = false;
  // Starts at the first entry not below the parent and ends at the first one that does not begin
  // with it.
  for (size_t i = Search(area, entry, &found); i < area.offsets.size(); ++i) {
    const uint32_t len = area.KeyLen(i);
    if (len < entry.size() || std::memcmp(area.KeyText(i), entry.data(), entry.size()) != 0) break;
    const char* rest = area.KeyText(i) + entry.size();
    const size_t n = ComponentLength(rest, len - entry.size(), separator);
    // The parent's own entry, or one with a separator right after the parent, has no name here and
    // is no child.
    if (n == 0) {
      hasPrevious = false;
      continue;
    }
    std::string component(rest, n);
    // Comparing with the previous name is enough for neighbours: under f. with '*', the entries
    // f.1.name, f.1.url and f.2.name give 1 and 2.
    if (hasPrevious && component == previous) continue;
    names.push_back(component);
    previous = component;
    hasPrevious = true;
  }
  return names;
}

int KeyCount(const char* text, char separator) { return static_cast<int>(Children(text, separator).size()); }

// Uses the same walk as KeyCount, so valid indexes run from 0 to the count less one; others give
// kNoMID. The name is closed with a zero.
HZN32MID KeyChildName(const char* text, char separator, int index) {
  std::vector<std::string> names = Children(text, separator);
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return kNoMID;
  return NewHandle(names[static_cast<size_t>(index)] + '\0');
}

// The temporary store is never written here, and a store that does not exist has nothing to write;
// both return 0. StoreWrite reports success as nonzero, so its result is turned round.
int KeyCommit(const char* text) {
  Key key = MakeKey(text);
  if (key.StoreName() == kTemporaryStore) return 0;
  StoreIndex index = FindStore(key, false);
  if (index == kNoStoreIndex) return 0;
  return StoreWrite(index) != 0 ? 0 : -1;
}

// Built at first use and shared by reference: after an install, a reference from browser_StoreKeys
// shows the new functions too.
BrowserStoreKeyOps& Table() {
  static BrowserStoreKeyOps table{KeySet, KeyGet, KeyDelete, KeyCount, KeyChildName, KeyCommit};
  return table;
}

}  // namespace

const BrowserStoreKeyOps& browser_StoreKeys() { return Table(); }
void browser_InstallStoreKeys(const BrowserStoreKeyOps& ops) { Table() = ops; }

// A slash inside the window wins even when a colon comes earlier: a:b/c gives 4, store a:b/ and
// entry c. Without a separator the whole window is the store name.
uint32_t StoreKeyPrefixLength(const std::string& key) {
  const size_t window = key.size() < kStoreNameMax ? key.size() : kStoreNameMax;
  size_t at = key.find('/');
  if (at == std::string::npos || at >= window) at = key.find(':');
  if (at == std::string::npos || at >= window) return static_cast<uint32_t>(window);
  return static_cast<uint32_t>(at + 1);
}

// Orders keys so that numbers inside them sort by value. Index, Search and the stored areas depend
// on this one order, so changing it would make Index drop entries that were stored in the old one.
int StoreKeyLexoCompare(const char* s, uint32_t sLen, const char* k, uint32_t kLen) {
  uint32_t i = 0, j = 0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (;;) {
    // When one key is the beginning of the other, the shorter comes first.
    if (i == sLen || j == kLen) {
      if (i == sLen && j == kLen) return 0;
      return i == sLen ? -1 : 1;
    }
    const char a = s[i], b = k[j];
    const bool da = digit(a), db = digit(b);
    if (!da && !db) {
      if (a != b) return static_cast<unsigned char>(a) < static_cast<unsigned char>(b) ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    // A digit sorts before any other character, whatever their byte values.
    if (da != db) return da ? -1 : 1;
    // Runs of digits, nine at a time: the number, then fewer leading zeros.
    uint32_t na = 0, nb = 0, za = 0, zb = 0, ca = 0, cb = 0;
    // Nine digits reach at most 999999999, which fits in 32 bits. A longer run goes on in the next
    // round of the loop.
    while (i < sLen && digit(s[i]) && ca < 9) {
      if (na == 0 && s[i] == '0') ++za;
      na = na * 10 + static_cast<uint32_t>(s[i] - '0');
      ++i;
      ++ca;
    }
    while (j < kLen && digit(k[j]) && cb < 9) {
      if (nb == 0 && k[j] == '0') ++zb;
      nb = nb * 10 + static_cast<uint32_t>(k[j] - '0');
      ++j;
      ++cb;
    }
    // In a9 and a10 the numbers 9 and 10 decide, so a9 comes first, where a byte comparison would
    // put a10 first.
    if (na != nb) return na < nb ? -1 : 1;
    // Keeps 7 and 07 distinct keys, 7 first.
    if (za != zb) return za < zb ? -1 : 1;
  }
}

// A macro because va_start must stand in the variadic function itself. It expects format to be the
// last named parameter and leaves the finished key in text.
#define HS_KEY_TEXT(prefix, format)      \
  va_list args;                          \
  va_start(args, format);                \
  std::string text = Expand(prefix, format, args); \
  va_end(args)

int StoreKeySet(HZN32MID prefix, HZN32MID value, const char* format, ...) {
  HS_KEY_TEXT(prefix, format);
  return Table().Set(text.c_str(), value);
}

HZN32MID StoreKeyGet(HZN32MID prefix, const char* format, ...) {
  HS_KEY_TEXT(prefix, format);
  return Table().Get(text.c_str());
}

int StoreKeyDelete(HZN32MID prefix, const char* format, ...) {
  HS_KEY_TEXT(prefix, format);
  return Table().Delete(text.c_str());
}

int StoreKeyCount(HZN32MID prefix, char separator, const char* format, ...) {
  HS_KEY_TEXT(prefix, format);
  return Table().Count(text.c_str(), separator);
}

HZN32MID StoreKeyChildName(HZN32MID prefix, char separator, int index, int fromEnd, const char* format, ...) {
  HS_KEY_TEXT(prefix, format);
  // Counts from the last child: with 5 children, index 0 becomes 4 and index 5 becomes -1, which
  // KeyChildName answers with kNoMID.
  if (fromEnd) index = Table().Count(text.c_str(), separator) - 1 - index;
  return Table().ChildName(text.c_str(), separator, index);
}

// Only builds the text, without looking at a store or closing it with a zero.
HZN32MID StoreKeyFormat(HZN32MID prefix, const char* format, ...) {
  HS_KEY_TEXT(prefix, format);
  return text.empty() ? kNoMID : NewHandle(text);
}

int StoreKeyCommit(HZN32MID prefix, const char* format, ...) {
  HS_KEY_TEXT(prefix, format);
  return Table().Commit(text.c_str());
}
#undef HS_KEY_TEXT

// Gathers the stores of this subsystem, leaves out the temporary one and writes the rest in a
// single call. With none left it returns 0.
int StoreKeyCommitAll() {
  std::vector<StoreIndex> stores;
  for (StoreIndex i = StoreFirst(kStoreKeySubsystem); i != kNoStoreIndex; i = StoreNext(kStoreKeySubsystem, i)) {
    char name[kStoreNameMax + 1] = {};
    StoreGetName(i, name, sizeof name);
    if (std::strcmp(name, kTemporaryStore) != 0) stores.push_back(i);
  }
  if (stores.empty()) return 0;
  return StoreWriteList(stores.data(), static_cast<int>(stores.size())) != 0 ? 0 : -1;
}

// Removes the entries whose names begin with the prefix's entry part. This is a plain comparison
// of bytes: prefix s:a1 removes a1, a1.b and also a10.
void StoreKeyDeleteTree(HZN32MID prefix) {
  if (prefix == kNoMID) {
    BrowserAssertFailed(kStoreKeyFile, __LINE__, "skey && \"Missing prefix key!\"");
    return;
  }
  Key key = MakeKey(HandleText(prefix, true));
  const std::string entry = key.Entry();
  // A prefix that names only a store is refused, as an empty entry part would match each entry and
  // clear the store.
  if (key.prefixLen == 0 || entry.empty()) {
    BrowserAssertFailed(kStoreKeyFile, __LINE__, "prefixLen && \"No prefix!\"");
    return;
  }
  StoreIndex index = FindStore(key, false);
  if (index == kNoStoreIndex) return;
  Area area = Open(index);
  std::string kept = area.bytes.substr(0, 4);
  // Goes through the whole area, because number order can part names with a common beginning: a2
  // stands between a1 and a10.
  for (size_t i = 0; i < area.offsets.size(); ++i) {
    const uint32_t size = EntrySize(area.KeyLen(i), area.ValueLen(i));
    const bool below = area.KeyLen(i) >= entry.size() && std::memcmp(area.KeyText(i), entry.data(), entry.size()) == 0;
    // Entries are copied with their padding and in their old order, so the result is again a valid
    // area.
    if (!below) kept += area.bytes.substr(area.offsets[i], size);
  }
  area.bytes = kept;
  SetDataSize(area);
  Close(index, area);
}

// Adds the colon itself, so the caller passes the bare store name and gets full keys back, in
// stored order.
std::vector<std::string> StoreKeyNames(const char* store) {
  std::vector<std::string> names;
  const std::string name = std::string(store) + ":";
  StoreIndex index = StoreFind(name.c_str(), kStoreKeySubsystem);
  if (index == kNoStoreIndex) return names;
  Area area = Open(index);
  for (size_t i = 0; i < area.offsets.size(); ++i) names.push_back(name + std::string(area.KeyText(i), area.KeyLen(i)));
  return names;
}

// Applies the checks of Index to raw bytes without a store. Entries from the first bad one on are
// left out, and fewer than 4 bytes give an empty list.
std::vector<std::pair<std::string, std::string>> StoreKeyParseArea(const uint8_t* bytes, uint32_t length) {
  Area area;
  area.bytes.assign(reinterpret_cast<const char*>(bytes), length);
  if (area.bytes.size() < 4) area.bytes.assign("\0\0\0\4", 4);
  Index(area);
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t i = 0; i < area.offsets.size(); ++i) {
    out.emplace_back(std::string(area.KeyText(i), area.KeyLen(i)),
                     area.bytes.substr(area.offsets[i] + 8 + area.KeyLen(i), area.ValueLen(i)));
  }
  return out;
}
