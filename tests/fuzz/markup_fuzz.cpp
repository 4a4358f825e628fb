// libFuzzer target: the markup compiler, the declared-charset sniffer, the
// conversion to the native set and the deck queries over any bytes (and
// over the compiled result). Each compiled document
// must walk to its five END tokens with every string index inside its
// string table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/markup/charset/charset.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"

namespace {

// A multi-byte integer at doc[*i]; false past the end or beyond 32 bits.
bool Mb(const uint8_t* doc, size_t n, size_t* i, uint32_t* v) {
  *v = 0;
  // Each octet gives seven bits, high group first, and its top bit says that another follows: A2
  // 0E gives 34 * 128 + 14 = 4366. A fifth octet that still announces another is refused.
  for (int k = 0; k < 5; ++k) {
    if (*i >= n) return false;
    uint8_t b = doc[(*i)++];
    *v = (*v << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// Checks the header fields in order, then the string table, then the tokens. Each read moves i on,
// so the order of the checks is the order of the format.
void CheckDocument(const uint8_t* doc, size_t n) {
  size_t i = 0;
  uint32_t id, charset, L, v;
  if (n < 1 || doc[i++] != 0x03) abort();
  if (!Mb(doc, n, &i, &id) || (id != 1 && id != 4366)) abort();
  if (!Mb(doc, n, &i, &charset) || charset != 0) abort();
  // Compared with the bytes that remain, so a huge length cannot wrap i past the end.
  if (!Mb(doc, n, &i, &L) || L > n - i) abort();
  size_t table = i;
  // With a zero as its last byte, a string starting at any index below L ends inside the table.
  if (L > 0 && doc[table + L - 1] != 0) abort();
  i += L;
  auto index = [&](void) {
    if (!Mb(doc, n, &i, &v) || v >= L) abort();
  };
  // Tokens followed by a string index or a number have it read and skipped here, so that its
  // octets are not taken for tokens; other bytes count as one token each.
  while (i < n) {
    uint8_t t = doc[i++];
    if (t == 0x01) continue;
    if (t == 0x83 || t == 0x80 || t == 0x81 || t == 0x82) {
      index();
    } else if (t == 0x02) {
      // An entity carries a character number, not an index, so it is not compared with L.
      if (!Mb(doc, n, &i, &v)) abort();
    } else if ((t & 0x3F) == 0x04) {
      index();
    }
  }
  // Ensures that the last five bytes belong to the body and not to the string table or header.
  if (n - table - L < 5) abort();
  for (size_t k = n - 5; k < n; ++k)
    if (doc[k] != 0x01) abort();
}

// Every query over a deck; copies stay inside their measured length.
void Queries(const uint8_t* data, size_t size) {
  // Takes raw input as well as compiled decks, so a deck that does not open is an ordinary result
  // and only ends the queries.
  WmlDeckReader r;
  HZN32MID vars = VarListSetValue(kNoMID, "a", "x y");
  if (WmlDeckOpen(data, size, &r, vars) == 1) {
    WmlDeckFindHead(&r);
    WmlDeckFindTemplate(&r);
    int needsEnd = 0;
    for (const char* id : {static_cast<const char*>(nullptr), "a"}) {
      // The first call, without a buffer, measures the copy. The second must give the same length
      // and leave the extra 0xEE byte behind it untouched.
      size_t n = WmlDeckFindSelectById(&r, id, nullptr, &needsEnd);
      if (n > size) abort();
      std::vector<uint8_t> copy(n + 1, 0xEE);
      if (WmlDeckFindSelectById(&r, id, copy.data(), &needsEnd) != n || copy[n] != 0xEE) abort();
    }
    // Tries each offset as an element position, up to 4096 to bound the time for large decks.
    for (uint32_t pos = 1; pos < size && pos < 4096; ++pos) {
      if (r.reader.Element(pos) == nullptr) continue;
      WmlOptionFindOnpick(&r, pos);
      std::string text;
      WmlDeckAttributeText(&r, pos, 0x4A, "href", &text);
      // The attribute is read before and after this call; keepNames is then cleared so that the
      // next position starts with it off.
      WmlDeckOpenKeepVariables(&r);
      WmlDeckAttributeText(&r, pos, 0x4A, "href", &text);
      r.keepNames = false;
    }
  }
  if (vars != kNoMID) HZN32FreeMID(vars);
}

// Copies the input into a new handle, which the caller must free. An empty input is allocated as
// one byte and then shrunk to nothing, so that the callers also meet a handle of size 0.
HZN32MID Handle(const uint8_t* data, size_t size) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(size == 0 ? 1 : size), 1);
  if (mid != kNoMID && size > 0) std::memcpy(HZN32GetMIDData(mid), data, size);
  if (mid != kNoMID && size == 0) HZN32ResizeMID(mid, 0, 1);
  return mid;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Static because later inputs still use this heap, and made of uint32_t so that it is aligned
  // for words.
  static std::vector<uint32_t> heap(4 * 1024 * 1024 / 4);
  browser_early_globals.apiDepth = 1;
  HZN32InitHeap(heap.data(), 4 * 1024 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 80000) return 0;
  HZN32MID doc = Handle(data, size);
  if (doc == kNoMID) return 0;
  Queries(data, size);
  if (MarkupCompileText(0, doc) == 0) {
    // Compiling changes the document behind the handle, so its address and size are fetched
    // afterwards.
    const uint8_t* compiled = static_cast<const uint8_t*>(HZN32GetMIDData(doc));
    CheckDocument(compiled, HZN32GetMIDSize(doc));
    Queries(compiled, HZN32GetMIDSize(doc));
  }
  HZN32FreeMID(doc);

  MarkupSniffCharsetBytes(reinterpret_cast<const char*>(data), size);
  // Needs a fresh copy of the input, as the first handle was compiled in place and freed.
  HZN32MID body = Handle(data, size);
  if (body == kNoMID) return 0;
  uint32_t before = HZN32GetMIDSize(body);
  // Whatever the sniffer returns, the body must come back exactly two bytes longer.
  if (MarkupSniffCharset(body) != 0 || HZN32GetMIDSize(body) != before + 2) {
    if (HZN32GetMIDSize(body) != before + 2) abort();
  }
  HZN32FreeMID(body);

  // Bit 0 of the first byte picks the header and bit 1 the content id, independently, so the two
  // may disagree: a first byte of 1 gives a plain text header with the id 12.
  HZN32MID headers = HeaderListSetId(kNoMID, kHeaderContentType, size > 0 && (data[0] & 1) ? "text/plain; charset=utf-16" : "text/html");
  body = Handle(data, size);
  if (body != kNoMID) {
    HZN32MID out = ContentConvertToNative(headers, body, size > 0 && (data[0] & 2) ? kContentIdPlainText : 12);
    if (out != kNoMID) HZN32FreeMID(out);
  }
  HeaderListFree(headers);
  return 0;
}
