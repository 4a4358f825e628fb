// libFuzzer target: the browser kit's WBXML reader over arbitrary bytes,
// every element, attribute and part of an accepted document walked and its
// bytes read, seeded with the compiled test decks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/browserkit/wbxml_reader.h"
#include "tests/fuzz/seed_dir.h"

// Seeds the corpus from the entries of the deck directory, then opens a reader over each input and
// walks an accepted document depth first from its root. The byte sums have no meaning of their
// own: they force a read of every range the walk is handed, so a memory checker can see a bad
// pointer or length. Broken links or bounds abort.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::vector<std::string> seeds;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(WBXML_DECK_DIR, ec)) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  WriteSeedsInto(*argc, *argv, seeds);
  return 0;
}

namespace {

unsigned Touch(const uint8_t* data, uint32_t length) {
  unsigned sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += data[i];
  return sum;
}

// Siblings are taken by the loop and children by recursion, so stack depth follows the nesting of
// elements, not their number. A leaf passes kWbxmlNoElement down and gets 0 back.
unsigned Walk(const WbxmlReader& r, WbxmlPos pos, size_t size) {
  unsigned sum = 0;
  for (; pos != kWbxmlNoElement; pos = r.NextSibling(pos)) {
    const WbxmlElement* e = r.Element(pos);
    // An element must start on a byte of the document, but its end may equal the size: with 10
    // bytes, pos 9 and end 10 pass, while pos 10 aborts.
    if (e == nullptr || e->pos >= size || e->end > size) std::abort();
    if (e->name != nullptr) sum += Touch(e->name, e->nameLength);
    for (uint32_t i = 0; i < e->attributeCount; ++i) {
      const WbxmlAttribute* a = r.Attribute(pos, i);
      if (a == nullptr) std::abort();
      if (a->name != nullptr) sum += Touch(a->name, a->nameLength);
      for (uint32_t k = 0; k < a->partCount; ++k) {
        const WbxmlPart* p = r.AttributePart(a, k);
        if (p->data != nullptr) sum += Touch(p->data, p->length);
      }
    }
    for (const WbxmlPart* p = r.FirstContent(pos); p != nullptr; p = r.NextContent(p)) {
      if (p->data != nullptr) sum += Touch(p->data, p->length);
      if (p->kind == WbxmlPartKind::kElement && r.Parent(p->value) != pos) std::abort();
    }
    sum += Walk(r, r.FirstChild(pos), size);
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of just the input's length, so that any over-read is seen.
  std::vector<uint8_t> doc(data, data + size);
  WbxmlReader r;
  if (r.Open(doc.data(), doc.size()) != WbxmlStatus::kOk) {
    // A refused document must leave the reader closed.
    if (r.IsOpen()) std::abort();
    return 0;
  }
  // Volatile keeps the compiler from dropping the reads as unused work.
  volatile unsigned sum = Walk(r, r.Root(), size);
  for (uint32_t i = 0; i < r.PiCount(); ++i) sum = sum + r.Pi(i)->partCount;
  uint32_t n = 0;
  if (const uint8_t* id = r.PublicIdText(&n)) sum = sum + Touch(id, n);
  return 0;
}
