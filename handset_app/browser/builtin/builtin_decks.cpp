#include "handset_app/browser/builtin/builtin_decks.h"

#include <algorithm>
#include <cstring>

const char* BuiltinResourceFind(uint16_t id, uint32_t* length) {
  const BuiltinDeck* decks_end = kBuiltinDecks + kBuiltinDeckCount;
  const BuiltinDeck* d =
      std::lower_bound(kBuiltinDecks, decks_end, id, [](const BuiltinDeck& e, uint16_t v) { return e.id < v; });
  if (d != decks_end && d->id == id) {
    if (length != nullptr) *length = static_cast<uint32_t>(d->size);
    return reinterpret_cast<const char*>(d->bytes);
  }
  const BuiltinText* texts_end = kBuiltinTexts + kBuiltinTextCount;
  const BuiltinText* t =
      std::lower_bound(kBuiltinTexts, texts_end, id, [](const BuiltinText& e, uint16_t v) { return e.id < v; });
  if (t != texts_end && t->id == id) {
    if (length != nullptr) *length = static_cast<uint32_t>(std::strlen(t->text) + 1);
    return t->text;
  }
  return nullptr;
}
