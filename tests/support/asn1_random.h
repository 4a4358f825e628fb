// Random but valid values of a type, drawn from its PER type descriptor
// with a seeded generator (choices, optional components and extension
// additions present or not, sizes and values within their constraints and,
// where the constraint is extensible, past it), and the same values written
// as Erlang terms for Erlang's asn1 codec (records named as Erlang names
// them, absent components asn1_NOVALUE).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/asn1/per.h"
#include "platform/asn1/value_access.h"

namespace asn1_random {

using plat::asn1::Kind;
using plat::asn1::Type;

// Every type reachable from the roots, by name.
inline void CollectTypes(const Type& t, std::map<std::string, const Type*>* out) {
  // The insertion doubles as the visited mark: a name already present ends the walk, which is what
  // stops it on recursive types. The map keeps pointers, so the descriptors must outlive it.
  if (!out->emplace(t.name, &t).second) return;
  for (uint16_t i = 0; i < t.fieldCount; ++i) CollectTypes(*t.fields[i].type, out);
  if (t.element) CollectTypes(*t.element, out);
}

// The value an open type holds, by the name of the open type: H.235's
// encoded tokens carry a ClearToken.
inline const char* OpenTypeContent(const std::string& openType) {
  if (openType == "EncodedGeneralToken" || openType == "EncodedPwdCertToken" ||
      openType == "EncodedFastStartToken")
    return "ClearToken";
  // Null means unknown content; Drawable and OpenType then refuse the type.
  return nullptr;
}

// Fill enters Value, which switches on the type's kind and is called again for each component,
// writing the C layout in place. Whatever a value points to is taken from the arena, so the value
// is usable only as long as the arena is. The map of types is held by reference and must outlive
// the generator. The same seed, types and calls draw the same values again.
class Generator {
 public:
  // types: what open types may name (see CollectTypes).
  Generator(uint64_t seed, plat::asn1::Arena* arena, const std::map<std::string, const Type*>& types)
      : rng_(seed), arena_(arena), types_(types) {}

  // The chance in percent that a string without a bound below 16K gets a
  // length of 16K or more, which PER sends in fragments; 0 by default.
  void Fragments(unsigned percent) { fragments_ = percent; }

  // Components never drawn, as "Type.component".
  void Leave(const std::string& component) { left_.insert(component); }

  // Fills *v (t.size bytes, zeroed) with a random value; false when the type
  // cannot be drawn (an open type of unknown content, memory).
  bool Fill(const Type& t, void* v) { return Value(t, static_cast<uint8_t*>(v), 0); }

  // The content type and value behind the octets of a drawn open type.
  struct OpenValue {
    const Type* type;
    const void* value;
  };
  // Keyed by the address of the encoded octets, so that ErlangTerm can get from an open type back
  // to the value inside without decoding it.
  const std::map<const void*, OpenValue>& OpenValues() const { return open_; }

  // An empty range gives 0 and draws nothing, which also avoids dividing by zero.
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool Chance(unsigned percent) { return Below(100) < percent; }

 private:
  static constexpr int kDeep = 10;  // past this depth values are kept small

  // Asks for at least one byte, so that callers can treat null as a failure even when the content
  // is empty.
  void* Alloc(size_t n) { return arena_->Alloc(n == 0 ? 1 : n); }

  // A count within [lb, ub] biased to the bounds, at most cap above lb
  // when the range is wide.
  uint64_t Count(uint64_t lb, uint64_t ub, uint64_t cap) {
    // Needs ub to be no less than lb. With lb 2, ub 100 and cap 3 the upper end becomes 5; a
    // quarter of the draws then give 2, a quarter 5, and the rest spread evenly over 2 to 5.
    if (ub > lb + cap) ub = lb + cap;
    switch (Below(4)) {
      case 0: return lb;
      case 1: return ub;
      default: return lb + Below(ub - lb + 1);
    }
  }

  // The number of items of a string or SEQUENCE OF: within the root, or
  // past it when the size constraint is extensible. room: the most the C
  // value holds.
  // strings: whether the items may be many (see Fragments).
  uint64_t Size(const Type& t, uint64_t cap, uint64_t room, bool strings = false) {
    // A missing or negative lower bound counts as 0, since a size cannot be negative.
    uint64_t lb = t.hasLb && t.lb > 0 ? static_cast<uint64_t>(t.lb) : 0;
    // With the default of 0 the test stops before Chance, so no random number is used up and the
    // sequence of draws stays the same.
    if (strings && fragments_ && (!t.hasUb || t.ub >= 16384) && Chance(fragments_)) {
      // lengths about the 16K fragments of X.691 11.9.3.8
      static const uint64_t kLong[] = {16383, 16384, 16385, 32768, 49151, 65536, 65537, 81920, 100000};
      uint64_t n = kLong[Below(sizeof kLong / sizeof kLong[0])];
      // Cut to the upper bound first and to the room after it: with ub 40000, a drawn 65536
      // becomes 40000.
      if (t.hasUb) n = std::min<uint64_t>(n, static_cast<uint64_t>(t.ub));
      return std::max(lb, std::min(n, room));
    }
    uint64_t ub = t.hasUb ? static_cast<uint64_t>(t.ub) : lb + cap;
    if (ub > room) ub = room;
    // One draw in ten tries to leave the root. With an upper bound of 10 and enough room it gives
    // 11 to 13; failing that, a size below a lower bound above 0. If neither is possible, the size
    // comes from the root after all.
    if (t.extensible && Chance(10)) {
      if (t.hasUb && static_cast<uint64_t>(t.ub) < room)
        return std::min<uint64_t>(room, static_cast<uint64_t>(t.ub) + 1 + Below(3));
      if (lb > 0) return Below(lb);
    }
    return Count(lb, ub, cap);
  }

  // Whether a value of the type can be drawn (an open type of known
  // content), and the least nesting a value takes.
  bool Drawable(const Type& t) {
    auto it = drawable_.find(&t);
    if (it != drawable_.end()) return it->second;
    // Entered before the recursion, so a type that contains itself finds an answer and the walk
    // ends. The final result replaces it below.
    drawable_[&t] = true;  // recursion: assume so while looking
    bool ok = true;
    switch (t.kind) {
      case Kind::OpenType: {
        const char* c = OpenTypeContent(t.name);
        ok = c != nullptr && types_.count(c) != 0 && Drawable(*types_.at(c));
        break;
      }
      case Kind::Sequence:
        // Only mandatory components decide, because Sequence can leave the others out.
        for (uint16_t i = 0; i < t.fieldCount; ++i)
          if (!(t.fields[i].flags & (plat::asn1::kOptional | plat::asn1::kAddition)))
            ok = ok && Drawable(*t.fields[i].type);
        break;
      case Kind::Choice: {
        bool any = false;
        // The call stands before the ||, so every alternative is visited and its result stored
        // even once one is known to be drawable.
        for (uint16_t i = 0; i < t.fieldCount; ++i) any = Drawable(*t.fields[i].type) || any;
        ok = any;
        break;
      }
      case Kind::SequenceOf:
        // Without a lower bound above 0 the list can be empty, so an element that cannot be drawn
        // does no harm; SequenceOf then uses a count of 0.
        ok = (t.hasLb && t.lb > 0) ? Drawable(*t.element) : true;
        break;
      case Kind::Pointer: ok = Drawable(*t.element); break;
      default: break;
    }
    drawable_[&t] = ok;
    return ok;
  }

  int Cost(const Type& t) {
    auto it = cost_.find(&t);
    if (it != cost_.end()) return it->second;
    // A type met again inside itself counts as 1000 while it is being worked out, so the way back
    // into the recursion looks expensive next to an alternative that ends.
    cost_[&t] = 1000;  // recursion
    int c = 1;
    switch (t.kind) {
      case Kind::Sequence:
        // The deepest mandatory component decides: components costing 1 and 3 make the sequence
        // cost 4. Components that may be absent cost nothing.
        for (uint16_t i = 0; i < t.fieldCount; ++i)
          if (!(t.fields[i].flags & (plat::asn1::kOptional | plat::asn1::kAddition)))
            c = std::max(c, 1 + Cost(*t.fields[i].type));
        break;
      case Kind::Choice: {
        // The cheapest drawable alternative counts: costs of 1 and 5 make the choice cost 2.
        int best = 1000;
        for (uint16_t i = 0; i < t.fieldCount; ++i)
          if (Drawable(*t.fields[i].type)) best = std::min(best, Cost(*t.fields[i].type));
        c = 1 + best;
        break;
      }
      case Kind::SequenceOf:
        if (t.hasLb && t.lb > 0) c = 1 + Cost(*t.element);
        break;
      // A pointer adds no level, in keeping with Value, which does not count it in the depth
      // either.
      case Kind::Pointer: c = Cost(*t.element); break;
      case Kind::OpenType: {
        const char* n = OpenTypeContent(t.name);
        c = n && types_.count(n) ? 1 + Cost(*types_.at(n)) : 1000;
        break;
      }
      default: break;
    }
    cost_[&t] = c;
    return c;
  }

  bool Integer(const Type& t, uint8_t* v) {
    using namespace plat::asn1::detail;
    if (!ValidIntSize(t.size)) return false;
    const bool sgn = IsSigned(t);
    const int bits = static_cast<int>(t.size * 8);
    // The range of the C field, held as int64_t: one byte gives -128 to 127 signed or 0 to 255
    // unsigned. An unsigned 64-bit field stops at INT64_MAX, as the arithmetic here is signed.
    const int64_t cmin = sgn ? (bits == 64 ? INT64_MIN : -(int64_t{1} << (bits - 1))) : 0;
    const int64_t cmax = sgn ? (bits == 64 ? INT64_MAX : (int64_t{1} << (bits - 1)) - 1)
                             : (bits >= 63 ? INT64_MAX : (int64_t{1} << bits) - 1);
    // The constraint and the C field both limit the value, so the narrower bound is taken on each
    // side.
    int64_t lo = t.hasLb ? std::max<int64_t>(t.lb, cmin) : cmin;
    int64_t hi = t.hasUb ? std::min<int64_t>(t.ub, cmax) : cmax;
    // With only a lower bound, most draws stay near it: lb 1 gives at most 301. Over the full
    // range small values would hardly ever come up.
    if (!t.hasUb && t.hasLb && Chance(60)) hi = std::min<int64_t>(hi, lo + 300);
    // The same for types without a lower bound: with no upper bound either, 60 draws in 100 are
    // taken from -300 to 300, as far as the field can hold them.
    if (!t.hasLb && Chance(60)) {
      lo = std::max<int64_t>(lo, -300);
      hi = std::min<int64_t>(hi, 300);
    }
    int64_t x;
    // Leaving the root needs a value beyond a bound that the C field can still hold. A root of 0
    // to 255 in an unsigned byte has none on either side, so such a type is drawn from its root.
    if (t.extensible && Chance(15) && ((t.hasUb && t.ub < cmax) || (t.hasLb && t.lb > cmin))) {
      // outside the root: just past a bound, or further
      // (the room past a bound in unsigned arithmetic: it may not fit int64_t)
      auto room = [](int64_t a, int64_t b) {
        return std::min<uint64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b), 70000);
      };
      // Goes above the root if there is space and either the coin says so or there is no space
      // below. With ub 7 in an unsigned byte the room is 248, Below gives 0 to 247, and x lies in
      // 8 to 255.
      if (t.hasUb && t.ub < cmax && (Chance(50) || !(t.hasLb && t.lb > cmin)))
        x = t.ub + 1 + static_cast<int64_t>(Below(room(cmax, t.ub)));
      else
        x = t.lb - 1 - static_cast<int64_t>(Below(room(t.lb, cmin)));
    } else {
      switch (Below(4)) {
        case 0: x = lo; break;
        case 1: x = hi; break;
        default: {
          // The distance is taken unsigned because hi - lo may not fit int64_t. Over the full
          // 64-bit range span + 1 would wrap to 0 and Below would return 0 each time, so a raw
          // random number is used there.
          uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
          x = static_cast<int64_t>(static_cast<uint64_t>(lo) +
                                   (span == UINT64_MAX ? rng_() : Below(span + 1)));
        }
      }
    }
    // A negative value is stored as its two's complement bits, of which the field keeps the low
    // bytes.
    StoreUnsigned(v, t.size, static_cast<uint64_t>(x));
    return true;
  }

  // Octets or bits: inline after a 16-bit length, or count and pointer.
  bool StringData(const Type& t, uint8_t* v, bool bits) {
    uint64_t room = UINT64_MAX;
    // Inline storage spends its first two bytes on the length: a field of 22 bytes has room for 20
    // octets or 160 bits.
    if (t.store == plat::asn1::Store::Inline) room = bits ? (t.size - 2) * 8 : t.size - 2;
    uint64_t n = Size(t, bits ? 40 : 24, room, true);
    std::vector<uint8_t> data(bits ? (n + 7) / 8 : n);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng_());
    // Bits fill an octet from the top, so the unused low ones of the last octet are cleared: n =
    // 13 leaves five bits there, and the mask is 0xFF << 3, that is 0xF8.
    if (bits && n % 8) data.back() &= static_cast<uint8_t>(0xFF << (8 - n % 8));
    if (t.store == plat::asn1::Store::Inline) {
      uint16_t len = static_cast<uint16_t>(n);
      std::memcpy(v, &len, 2);
      if (!data.empty()) std::memcpy(v + 2, data.data(), data.size());
      return true;
    }
    // The count is in bits for a bit string, in octets otherwise. An empty string keeps a null
    // pointer.
    plat::asn1::Octets o{static_cast<uint32_t>(n), nullptr};
    if (n) {
      o.value = static_cast<uint8_t*>(Alloc(data.size()));
      if (!o.value) return false;
      std::memcpy(o.value, data.data(), data.size());
    }
    std::memcpy(v, &o, sizeof o);
    return true;
  }

  char32_t Char(const Type& t) {
    // A permitted alphabet takes precedence over the character set. It ends at its first NUL, so
    // NUL can never be one of its characters.
    if (t.alphabet) {
      size_t n = std::char_traits<char16_t>::length(t.alphabet);
      return t.alphabet[Below(n)];
    }
    switch (t.charset) {
      case plat::asn1::CharSet::Numeric: return U" 0123456789"[Below(11)];
      case plat::asn1::CharSet::Printable: {
        static const char kSet[] =
            " '()+,-./0123456789:=?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        // The - 1 leaves out the NUL that ends the literal.
        return static_cast<char32_t>(kSet[Below(sizeof kSet - 1)]);
      }
      case plat::asn1::CharSet::Visible: return static_cast<char32_t>(32 + Below(95));
      case plat::asn1::CharSet::IA5: return static_cast<char32_t>(1 + Below(127));  // no NUL in C strings
      case plat::asn1::CharSet::BMP:
        // Mostly printable ASCII, otherwise any 16-bit unit but 0. Units are drawn one at a time,
        // so surrogates can occur unpaired.
        return Chance(70) ? static_cast<char32_t>(32 + Below(95)) : static_cast<char32_t>(1 + Below(0xFFFF));
    }
    return U'a';
  }

  bool CharString(const Type& t, uint8_t* v) {
    // BMP strings take the count-and-pointer form below whatever their store says; only the 8-bit
    // sets can be inline.
    const bool inl = t.charset != plat::asn1::CharSet::BMP && t.store == plat::asn1::Store::Inline;
    // An inline string keeps one byte for its NUL: a field of 33 bytes holds up to 32 characters.
    uint64_t n = Size(t, 20, inl ? t.size - 1 : UINT64_MAX, true);
    if (t.charset == plat::asn1::CharSet::BMP) {
      plat::asn1::BmpChars b{static_cast<uint32_t>(n), nullptr};
      if (n) {
        b.value = static_cast<char16_t*>(Alloc(n * 2));
        if (!b.value) return false;
        for (uint64_t i = 0; i < n; ++i) b.value[i] = static_cast<char16_t>(Char(t));
      }
      std::memcpy(v, &b, sizeof b);
      return true;
    }
    char* s = inl ? reinterpret_cast<char*>(v) : static_cast<char*>(Alloc(n + 1));
    if (!s) return false;
    for (uint64_t i = 0; i < n; ++i) s[i] = static_cast<char>(Char(t));
    s[n] = 0;
    if (!inl) std::memcpy(v, &s, sizeof s);
    return true;
  }

  bool ObjectId(uint8_t* v) {
    // Two to eight arcs; the first two are mandatory because the encoding merges them into one
    // number.
    uint16_t count = static_cast<uint16_t>(2 + Below(7));
    uint32_t* arcs = static_cast<uint32_t*>(Alloc(count * sizeof(uint32_t)));
    if (!arcs) return false;
    arcs[0] = static_cast<uint32_t>(Below(3));
    // The merged number is 40 * first + second, so under 0 and 1 the second arc must stay below 40
    // to be told apart. Under 2 it may be larger.
    arcs[1] = static_cast<uint32_t>(arcs[0] < 2 ? Below(40) : Below(200));
    // Mixes arcs below 128, which fit one octet in base 128, with longer ones up to the full 32
    // bits.
    for (uint16_t i = 2; i < count; ++i)
      arcs[i] = static_cast<uint32_t>(Chance(20) ? rng_() : Below(Chance(50) ? 128 : 20000));
    Em_ObjectID id{count, arcs};
    std::memcpy(v, &id, sizeof id);
    return true;
  }

  bool Sequence(const Type& t, uint8_t* v, int depth) {
    using namespace plat::asn1;
    uint64_t mask = 0;
    unsigned bit = 0;
    // The deeper the value, the fewer optional components: 60 in 100 down to depth 5, 30 down to
    // 10, and 5 after that, so that recursion through them dies out.
    const unsigned percent = depth > kDeep ? 5 : depth > kDeep / 2 ? 30 : 60;
    for (uint16_t i = 0; i < t.fieldCount; ++i) {
      const Field& f = t.fields[i];
      const bool optional = (f.flags & (kOptional | kAddition)) != 0;
      if (optional) {
        // The bit number advances whether or not the component is drawn. ErlangTerm counts the
        // same way, and skipping an absent one here would shift the presence of all those after
        // it.
        const unsigned b = bit++;
        // Extension additions get half the chance of optional components. One that cannot be drawn
        // is left out, which is why Drawable may ignore it.
        if (!Drawable(*f.type) || !Chance(f.flags & kAddition ? percent / 2 : percent) ||
            (!left_.empty() && left_.count(std::string(t.name) + "." + f.name)))
          continue;
        mask |= PresenceBit(t.maskSize, b);
      }
      if (!Value(*f.type, v + f.offset, depth)) return false;
    }
    // Stored once the whole mask is known. Without optional components there is nothing to store.
    if (bit) detail::StoreUnsigned(v + t.maskOffset, t.maskSize, mask);
    return true;
  }

  bool SequenceOf(const Type& t, uint8_t* v, int depth) {
    // Usually at most 3 items above the lower bound, and 1 once the value is deep.
    uint64_t n = Drawable(*t.element) ? Size(t, depth > kDeep ? 1 : 3, 1000) : 0;
    plat::asn1::SeqOf so{static_cast<uint32_t>(n), nullptr};
    if (n) {
      // Items lie next to each other, one element size apart, and ErlangTerm steps through them in
      // the same way.
      uint8_t* items = static_cast<uint8_t*>(Alloc(n * t.element->size));
      if (!items) return false;
      for (uint64_t i = 0; i < n; ++i)
        if (!Value(*t.element, items + i * t.element->size, depth)) return false;
      so.value = items;
    }
    std::memcpy(v, &so, sizeof so);
    return true;
  }

  bool Choice(const Type& t, uint8_t* v, int depth) {
    std::vector<uint16_t> options;
    for (uint16_t i = 0; i < t.fieldCount; ++i)
      if (Drawable(*t.fields[i].type)) options.push_back(i);
    if (options.empty()) return false;
    uint16_t idx = options[Below(options.size())];
    if (depth > kDeep) {  // the cheapest alternatives, so that recursion ends
      int best = 1 << 30;
      for (uint16_t i : options) best = std::min(best, Cost(*t.fields[i].type));
      // All alternatives that tie for the least cost stay in the draw, so deep values still vary.
      std::vector<uint16_t> cheap;
      for (uint16_t i : options)
        if (Cost(*t.fields[i].type) == best) cheap.push_back(i);
      idx = cheap[Below(cheap.size())];
    }
    // The stored selector counts from 1, so 0 never stands for an alternative; ErlangTerm rejects
    // it.
    uint16_t choice = static_cast<uint16_t>(idx + 1);
    std::memcpy(v, &choice, 2);
    return Value(*t.fields[idx].type, v + t.fields[idx].offset, depth);
  }

  bool OpenType(const Type& t, uint8_t* v, int depth) {
    // The content is drawn as an ordinary value, encoded, and the resulting octets become the open
    // type's data. An encoding failure therefore makes the whole draw fail.
    const char* name = OpenTypeContent(t.name);
    if (!name || !types_.count(name)) return false;
    const Type& inner = *types_.at(name);
    void* value = Alloc(inner.size);
    if (!value || !Value(inner, static_cast<uint8_t*>(value), depth)) return false;
    std::vector<uint8_t> bytes;
    if (plat::asn1::Encode(inner, value, &bytes) != plat::asn1::kOk) return false;
    plat::asn1::Octets o{static_cast<uint32_t>(bytes.size()), static_cast<uint8_t*>(Alloc(bytes.size()))};
    if (!o.value) return false;
    std::memcpy(o.value, bytes.data(), bytes.size());
    std::memcpy(v, &o, sizeof o);
    // Recorded under the arena address of the octets. Alloc's minimum of one byte gives even an
    // empty encoding an address of its own request.
    open_[o.value] = {&inner, value};
    return true;
  }

  bool Value(const Type& t, uint8_t* v, int depth) {
    ++depth;
    switch (t.kind) {
      case Kind::Boolean: v[0] = static_cast<uint8_t>(Below(2)); return true;
      case Kind::Null: return true;
      case Kind::Integer: return Integer(t, v);
      case Kind::Enumerated: {
        if (!plat::asn1::detail::ValidIntSize(t.size)) return false;
        // The larger of the two counts, the same limit that ErlangTerm puts on the index.
        uint16_t total = std::max(t.itemCount, t.rootCount);
        plat::asn1::detail::StoreUnsigned(v, t.size, Below(total));
        return true;
      }
      case Kind::BitString: return StringData(t, v, true);
      case Kind::OctetString: return StringData(t, v, false);
      case Kind::CharString: return CharString(t, v);
      case Kind::ObjectId: return ObjectId(v);
      case Kind::Sequence: return Sequence(t, v, depth);
      case Kind::SequenceOf: return SequenceOf(t, v, depth);
      case Kind::Choice: return Choice(t, v, depth);
      case Kind::OpenType: return OpenType(t, v, depth);
      case Kind::Pointer: {
        void* target = Alloc(t.element->size);
        // The depth - 1 undoes the increment at the top, so passing through a pointer does not
        // count as a level.
        if (!target || !Value(*t.element, static_cast<uint8_t*>(target), depth - 1)) return false;
        std::memcpy(v, &target, sizeof target);
        return true;
      }
    }
    return false;
  }

  std::mt19937_64 rng_;
  plat::asn1::Arena* arena_;
  const std::map<std::string, const Type*>& types_;
  std::map<const Type*, bool> drawable_;
  std::map<const Type*, int> cost_;
  std::map<const void*, OpenValue> open_;
  std::set<std::string> left_;
  unsigned fragments_ = 0;
};

// ---- Erlang terms ------------------------------------------------------------

namespace detail {

// Anonymous types are named after their parent and component (with an
// underscore); Erlang names their records by the path of ASN.1 names.
inline bool Anonymous(const Type& t) { return std::strchr(t.name, '_') != nullptr; }

// Always quoted, so names that begin with a capital or hold a hyphen are still atoms. A quote or
// backslash inside gets a backslash in front.
inline std::string Atom(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

inline void Binary(const uint8_t* data, uint64_t octets, unsigned lastBits, std::string* out) {
  *out += "<<";
  for (uint64_t i = 0; i < octets; ++i) {
    if (i) *out += ',';
    *out += std::to_string(data[i]);
  }
  // One to seven remaining bits sit at the top of the next octet and are shifted down: 0xF8 with 5
  // bits prints 31:5.
  if (lastBits) {
    if (octets) *out += ',';
    *out += std::to_string(data[octets] >> (8 - lastBits)) + ":" + std::to_string(lastBits);
  }
  *out += ">>";
}

}  // namespace detail

// The value as an Erlang term; path: the Erlang name of the value's type.
// open: the values behind open types (Generator::OpenValues).
inline bool ErlangTerm(const Type& t, const void* value, const std::string& path,
                       const std::map<const void*, Generator::OpenValue>& open, std::string* out) {
  using namespace plat::asn1;
  // A false return can leave part of a term in *out, so the caller must then discard the text.
  const uint8_t* v = static_cast<const uint8_t*>(value);
  // A named type starts a new path with its own name, while an anonymous one extends its parent's:
  // component "b" inside "A" becomes "A_b".
  auto childPath = [&](const Type& c, const std::string& component) {
    return detail::Anonymous(c) ? path + "_" + component : std::string(c.name);
  };
  switch (t.kind) {
    case Kind::Boolean: *out += v[0] ? "true" : "false"; return true;
    case Kind::Null: *out += "'NULL'"; return true;
    case Kind::Integer:
      *out += plat::asn1::detail::IsSigned(t)
                  ? std::to_string(plat::asn1::detail::LoadSigned(v, t.size))
                  : std::to_string(plat::asn1::detail::LoadUnsigned(v, t.size));
      return true;
    case Kind::Enumerated: {
      uint64_t i = plat::asn1::detail::LoadUnsigned(v, t.size);
      // Without item names, or with an index past the larger count, there is no atom to write.
      if (!t.itemNames || i >= std::max(t.itemCount, t.rootCount)) return false;
      *out += detail::Atom(t.itemNames[i]);
      return true;
    }
    case Kind::BitString:
    case Kind::OctetString: {
      uint64_t n;
      const uint8_t* data;
      if (plat::asn1::detail::LoadStringData(t, v, &n, &data) != kOk) return false;
      if (t.kind == Kind::BitString)
        detail::Binary(data, n / 8, static_cast<unsigned>(n % 8), out);
      else
        detail::Binary(data, n, 0, out);
      return true;
    }
    case Kind::CharString: {
      std::u32string text;
      if (plat::asn1::detail::LoadText(t, v, &text) != kOk) return false;
      // Erlang holds BMP characters past 255 as {0,0,High,Low}.
      *out += '[';
      for (size_t i = 0; i < text.size(); ++i) {
        if (i) *out += ',';
        // For example, 0x20AC is written {0,0,32,172}, while 65 is just 65.
        const uint32_t c = static_cast<uint32_t>(text[i]);
        *out += c < 256 ? std::to_string(c)
                        : "{0,0," + std::to_string(c >> 8) + "," + std::to_string(c & 255) + "}";
      }
      *out += ']';
      return true;
    }
    case Kind::ObjectId: {
      Em_ObjectID id;
      std::memcpy(&id, v, sizeof id);
      *out += '{';
      for (uint16_t i = 0; i < id.count; ++i) *out += (i ? "," : "") + std::to_string(id.value[i]);
      *out += '}';
      return true;
    }
    case Kind::Sequence: {
      // A mask size of 0 means that there is no presence mask to load.
      uint64_t mask = t.maskSize ? plat::asn1::detail::LoadUnsigned(v + t.maskOffset, t.maskSize) : 0;
      *out += '{' + detail::Atom(path);
      unsigned bit = 0;
      for (uint16_t i = 0; i < t.fieldCount; ++i) {
        const Field& f = t.fields[i];
        *out += ',';
        // The left side of the && runs first, so a mandatory component uses up no bit and the
        // numbering matches the one in Sequence. An absent component still takes its place in the
        // record, as Erlang finds fields by position.
        if ((f.flags & (kOptional | kAddition)) && !(mask & PresenceBit(t.maskSize, bit++))) {
          *out += "asn1_NOVALUE";
          continue;
        }
        if (!ErlangTerm(*f.type, v + f.offset, childPath(*f.type, f.name), open, out)) return false;
      }
      *out += '}';
      return true;
    }
    case Kind::SequenceOf: {
      SeqOf so;
      std::memcpy(&so, v, sizeof so);
      const uint8_t* items = static_cast<const uint8_t*>(so.value);
      // The elements of a list have no component name, so "_SEQOF" extends the path for an
      // anonymous element type.
      std::string ep = detail::Anonymous(*t.element) ? path + "_SEQOF" : std::string(t.element->name);
      *out += '[';
      for (uint32_t i = 0; i < so.count; ++i) {
        if (i) *out += ',';
        if (!ErlangTerm(*t.element, items + i * t.element->size, ep, open, out)) return false;
      }
      *out += ']';
      return true;
    }
    case Kind::Choice: {
      uint16_t choice;
      std::memcpy(&choice, v, 2);
      if (choice == 0 || choice > t.fieldCount) return false;
      const Field& f = t.fields[choice - 1];
      *out += '{' + detail::Atom(f.name) + ',';
      if (!ErlangTerm(*f.type, v + f.offset, childPath(*f.type, f.name), open, out)) return false;
      *out += '}';
      return true;
    }
    case Kind::OpenType: {
      Octets o;
      std::memcpy(&o, v, sizeof o);
      // The lookup is by address, so the value must come from the generator whose map is passed.
      // Octets copied elsewhere are not found and make the term fail.
      auto it = open.find(o.value);
      if (it == open.end()) return false;
      return ErlangTerm(*it->second.type, it->second.value, it->second.type->name, open, out);
    }
    case Kind::Pointer: {
      const void* target;
      std::memcpy(&target, v, sizeof target);
      // A null pointer fails here instead of being followed.
      return target && ErlangTerm(*t.element, target, t.element->name, open, out);
    }
  }
  return false;
}

}  // namespace asn1_random
