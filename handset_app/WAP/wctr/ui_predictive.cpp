#include "handset_app/WAP/wctr/ui_predictive.h"

#include <cstring>
#include <mutex>

#include "handset_app/WAP/wctr/ui_resources.h"
#include "handset_app/WAP/wctr/ui_tables.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"
#include "platform/predictive/p9_engine.h"
#include "platform/predictive/p9_languages.h"

namespace {

constexpr uint16_t kEnglishPrimary = 9;

// The engine context: the text and key buffers of 32 entries (the text
// with the engine's spare words), the engine's work block, the capacity,
// the option, the language and no output word.
struct Context {
  uint16_t text[kWuiP9Capacity + kP9FieldSpareBytes / 2] = {};
  uint16_t keys[kWuiP9Capacity] = {};
  uint8_t work[kP9WorkBlockSize] = {};
  P9Field field;
  uint32_t word_length = 0;
};
Context context;

// The database whose primary language is the field's, else English.
uint32_t ReadLanguage(P9Field* field, uint32_t offset, uint8_t* destination, uint32_t length) {
  const uint16_t primary = field != nullptr ? static_cast<uint16_t>(field->language & 0xFF) : kEnglishPrimary;
  const P9LanguageDatabase* db = nullptr;
  const P9LanguageDatabase* english = nullptr;
  for (const P9LanguageDatabase& d : kP9LanguageDatabases) {
    if ((d.id & 0xFF) == primary) db = &d;
    if ((d.id & 0xFF) == kEnglishPrimary) english = &d;
  }
  if (db == nullptr) db = english;
  if (db == nullptr || offset >= db->size) return 0;
  const uint32_t n = length < db->size - offset ? length : db->size - offset;
  std::memcpy(destination, db->data + offset, n);
  return n;
}

uint16_t Send(uint16_t type, uint16_t value) {
  P9Request r{};
  r.type = type;
  r.value = value;
  return p9_ProcessEvent(&context.field, &r);
}

}  // namespace

uint16_t wui_P9LanguageId(uint16_t ui_code) {
  for (const WuiP9LanguageRow& row : kWuiP9Languages) {
    if (row.code == ui_code) return row.id;
  }
  return kWuiP9DefaultLanguage;
}

int DevP9Init() {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  const uint16_t language = wui_P9LanguageId(lk_GetTextLangIndex());
  context = Context{};
  P9Field& f = context.field;
  f.text = context.text;
  f.second = context.keys;
  f.work = context.work;
  f.capacity = kWuiP9Capacity;
  f.option = kWuiP9Option;
  f.language = language;
  f.read_ldb_callback = ReadLanguage;
  const uint16_t status = Send(kP9ReqInit, 0);
  upv2_1SpvTrace(kWuiTraceId, "DevP9Init language %u status %u", language, status);
  if (status != kP9StatusOk && status != kP9StatusStarted) return 0;
  Send(kP9ReqCommand, kWuiP9StartCommand);
  return 1;
}

int DevP9Close() {
  std::lock_guard<std::recursive_mutex> lock(p9_EngineMutex());
  context.word_length = 0;
  Send(kP9ReqEnd, 0);
  return 1;
}

int DevP9SetWord(const char*, int32_t) { return 0; }

const P9Field& wui_P9Field() { return context.field; }
uint32_t wui_P9WordLength() { return context.word_length; }

void wctr_PredictiveFill(BrowserDevOps* ops) {
  ops->DevP9Init = DevP9Init;
  ops->DevP9Close = DevP9Close;
  ops->DevP9SetWord = DevP9SetWord;
}
