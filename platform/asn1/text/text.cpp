// Text form of values: the printer driven by the type descriptors, and the
// steps the parser shares with it.
#include "platform/asn1/text/text.h"
#include "platform/asn1/text/text_internal.h"
#include "platform/asn1/value_access.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace plat::asn1 {

namespace text_detail {

using detail::ValidIntSize;

// Presence-bit number of each optional field and addition; -1 for the others.
bool SequenceBits(const Type& t, std::vector<int>* bits) {
  // A null name or type fails here, so callers that got true can use both for any field without a
  // check.
  if (t.rootCount > t.fieldCount || (t.fieldCount && !t.fields)) return false;
  bits->assign(t.fieldCount, -1);
  int n = 0;
  for (uint16_t i = 0; i < t.fieldCount; ++i) {
    if (!t.fields[i].type || !t.fields[i].name) return false;
    // Root optionals and additions share one numbering in field order: mandatory, optional,
    // addition gives -1, 0, 1.
    if (t.fields[i].flags & (kOptional | kAddition)) (*bits)[i] = n++;
  }
  // The mask must have room for all the bits: nine of them need a mask of at least 2 octets. With
  // none, the mask size doesn't matter.
  return n == 0 || (ValidIntSize(t.maskSize) && n <= static_cast<int>(t.maskSize) * 8);
}

// The octet count follows from the size of c: U+00E9 becomes C3 A9. A surrogate is written as
// three octets like any other value below 0x10000, a form Parser::Utf8 reads back.
void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace text_detail

namespace {

using detail::IsSigned;
using detail::LoadSigned;
using detail::LoadStringData;
using detail::LoadText;
using detail::LoadUnsigned;
using detail::StoreUnsigned;
using detail::ValidIntSize;
using text_detail::AppendUtf8;
using text_detail::SequenceBits;

void AppendQuoted(std::string* out, const std::u32string& text) {
  out->push_back('"');
  for (char32_t c : text) {
    // Doubling is the one escape in the text form: a"b prints as "a""b", and a line break goes out
    // as it is.
    if (c == U'"') out->push_back('"');
    AppendUtf8(out, c);
  }
  out->push_back('"');
}

void AppendHex(std::string* out, const uint8_t* data, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  out->push_back('\'');
  for (size_t i = 0; i < n; ++i) {
    out->push_back(kDigits[data[i] >> 4]);
    out->push_back(kDigits[data[i] & 15]);
  }
  out->append("'H");
}

// Appends the text of a value to out_ while walking its descriptor. Value handles the simple kinds
// itself and passes the others on; the braced lists call Begin, then Item before each entry, then
// End. level_ counts open braces for the indent and is separate from depth, which limits
// recursion. After an error out_ holds a partial text.
class Printer {
 public:
  Printer(const TextOptions& options, std::string* out) : options_(options), out_(out) {}
  int Value(const Type& t, const uint8_t* v, int depth);

 private:
  void Begin() { out_->push_back('{'); ++level_; }
  void Item(size_t index) {
    if (index) out_->push_back(',');
    if (options_.multiline) {
      out_->push_back('\n');
      out_->append(2 * level_, ' ');
    } else {
      out_->push_back(' ');
    }
  }
  void End(size_t items) {
    // Lowered before the indent is written, so the closing brace lines up with the line that
    // opened it. An empty list stays "{ }" on one line in both modes.
    --level_;
    if (items && options_.multiline) {
      out_->push_back('\n');
      out_->append(2 * level_, ' ');
      out_->push_back('}');
    } else {
      out_->append(" }");
    }
  }
  int Sequence(const Type& t, const uint8_t* v, int depth);
  int SequenceOf(const Type& t, const uint8_t* v, int depth);
  int Choice(const Type& t, const uint8_t* v, int depth);
  int Strings(const Type& t, const uint8_t* v);

  // Held by reference: the options must outlive the printer.
  const TextOptions& options_;
  std::string* out_;
  size_t level_ = 0;
};

int Printer::Sequence(const Type& t, const uint8_t* v, int depth) {
  std::vector<int> bits;
  if (!SequenceBits(t, &bits)) return kBadTable;
  uint64_t mask = ValidIntSize(t.maskSize) ? LoadUnsigned(v + t.maskOffset, t.maskSize) : 0;
  Begin();
  // Counts the components printed, not the fields passed, so no comma appears when the first ones
  // are absent.
  size_t items = 0;
  for (uint16_t i = 0; i < t.fieldCount; ++i) {
    const Field& f = t.fields[i];
    if (bits[i] >= 0 && !(mask & PresenceBit(t.maskSize, static_cast<unsigned>(bits[i])))) continue;
    Item(items++);
    out_->append(f.name);
    out_->push_back(' ');
    TEXT_TRY(Value(*f.type, v + f.offset, depth));
  }
  End(items);
  return kOk;
}

int Printer::SequenceOf(const Type& t, const uint8_t* v, int depth) {
  const Type* e = t.element;
  // Same rule as in the encoder: elements without a size would overlap, which matters for all
  // kinds but NULL.
  if (!e || (e->size == 0 && e->kind != Kind::Null)) return kBadTable;
  SeqOf so;
  std::memcpy(&so, v, sizeof so);
  if (so.count && !so.value) return kBadArgument;
  const uint8_t* items = static_cast<const uint8_t*>(so.value);
  Begin();
  for (uint32_t i = 0; i < so.count; ++i) {
    Item(i);
    TEXT_TRY(Value(*e, items + static_cast<size_t>(i) * e->size, depth));
  }
  End(so.count);
  return kOk;
}

int Printer::Choice(const Type& t, const uint8_t* v, int depth) {
  if (t.fieldCount && !t.fields) return kBadTable;
  uint16_t choice;
  std::memcpy(&choice, v, 2);
  // The text reads as a comment, so the output can still be shown, but ParseValue will find no
  // alternative there.
  if (choice == 0) {
    out_->append("-- no alternative chosen --");
    return kOk;
  }
  if (choice > t.fieldCount) {
    out_->append("-- alternative " + std::to_string(choice) + ", not in the table --");
    return kOk;
  }
  const Field& f = t.fields[choice - 1];
  if (!f.type || !f.name) return kBadTable;
  out_->append(f.name);
  out_->append(" : ");
  return Value(*f.type, v + f.offset, depth);
}

int Printer::Strings(const Type& t, const uint8_t* v) {
  switch (t.kind) {
    case Kind::BitString: {
      uint64_t n;
      const uint8_t* data;
      if (LoadStringData(t, v, &n, &data) != kOk) return kBadArgument;
      out_->push_back('\'');
      // Bit 0 is the top bit of the first octet: A0 with n = 3 prints as '101'B.
      for (uint64_t i = 0; i < n; ++i) out_->push_back((data[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0');
      out_->append("'B");
      return kOk;
    }
    case Kind::OctetString:
    case Kind::OpenType: {
      uint64_t n;
      const uint8_t* data;
      if (LoadStringData(t, v, &n, &data) != kOk) return kBadArgument;
      AppendHex(out_, data, n);
      return kOk;
    }
    // Value sends four kinds here, and the other three have cases above.
    default: {  // CharString
      std::u32string text;
      if (LoadText(t, v, &text) != kOk) return kBadArgument;
      AppendQuoted(out_, text);
      return kOk;
    }
  }
}

int Printer::Value(const Type& t, const uint8_t* v, int depth) {
  if (++depth > kMaxDepth) return kTooDeep;
  switch (t.kind) {
    case Kind::Boolean: out_->append(v[0] ? "TRUE" : "FALSE"); return kOk;
    case Kind::Null: out_->append("NULL"); return kOk;
    case Kind::Integer:
      if (!ValidIntSize(t.size)) return kBadTable;
      out_->append(IsSigned(t) ? std::to_string(LoadSigned(v, t.size))
                               : std::to_string(LoadUnsigned(v, t.size)));
      return kOk;
    case Kind::Enumerated: {
      if (!ValidIntSize(t.size)) return kBadTable;
      uint64_t idx = LoadUnsigned(v, t.size);
      // Taking the larger count keeps all root items valid even when itemCount is smaller than
      // rootCount.
      uint16_t total = std::max(t.itemCount, t.rootCount);
      // Without names the index itself is printed, which is also what Parser::Enumerated expects
      // for such a table.
      if (!t.itemNames) {
        out_->append(std::to_string(idx));
      } else if (idx < total && t.itemNames[idx]) {
        out_->append(t.itemNames[idx]);
      } else {
        out_->append("-- item " + std::to_string(idx) + ", not in the table --");
      }
      return kOk;
    }
    case Kind::BitString:
    case Kind::OctetString:
    case Kind::CharString:
    case Kind::OpenType: return Strings(t, v);
    case Kind::ObjectId: {
      Em_ObjectID id;
      std::memcpy(&id, v, sizeof id);
      // The arcs are printed without the checks the encoder makes, so an identifier it would
      // refuse can still be shown.
      if (id.count && !id.value) return kBadArgument;
      out_->push_back('{');
      for (uint16_t i = 0; i < id.count; ++i) {
        out_->push_back(' ');
        out_->append(std::to_string(id.value[i]));
      }
      out_->append(" }");
      return kOk;
    }
    case Kind::Sequence: return Sequence(t, v, depth);
    case Kind::SequenceOf: return SequenceOf(t, v, depth);
    case Kind::Choice: return Choice(t, v, depth);
    // A pointer leaves no trace in the text; the parser allocates the target again from the
    // descriptor.
    case Kind::Pointer: {
      if (!t.element) return kBadTable;
      const uint8_t* target;
      std::memcpy(&target, v, sizeof target);
      if (!target) return kBadArgument;
      return Value(*t.element, target, depth);
    }
  }
  return kBadTable;
}

}  // namespace

int FormatValue(const Type& type, const void* value, std::string* out, const TextOptions& options) {
  if (!value || !out) return kBadArgument;
  // Printing into a local string leaves *out as it was when the value can't be printed.
  std::string text;
  Printer p(options, &text);
  TEXT_TRY(p.Value(type, static_cast<const uint8_t*>(value), 0));
  *out = std::move(text);
  return kOk;
}

}  // namespace plat::asn1
