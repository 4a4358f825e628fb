// libFuzzer target: the text entry's format-mask compiler and the field
// type over it: a format (the bytes up to the first zero) compiled, the
// rest set as the field's text and typed into it one byte at a time, and
// the shown text built, under the handset's UTF-8 text calls.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/text_services.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/entry/entry_modes.h"
#include "handset_app/browser/entry/text_entry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::vector<uint32_t> heap(512 * 1024 / 4);
  browser_early_globals.apiDepth = 1;
  MemCreateHeap(heap.data(), 512 * 1024);
  BrowserGlobalsCreate();
  DocMemInit();
  BrowserDevOps ops;
  ops.DevITextCharLen = DevITextCharLen;
  ops.DevITextPrevChar = DevITextPrevChar;
  ops.DevITextIsSpace = DevITextIsSpace;
  ops.DevITextIsDigit = DevITextIsDigit;
  ops.DevITextIsAlpha = DevITextIsAlpha;
  ops.DevITextToUpper = DevITextToUpper;
  ops.DevITextToLower = DevITextToLower;
  browser_InstallDevOps(ops);
  TextEntryInstall();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string format(bytes.c_str());
  const std::string text = format.size() < bytes.size() ? std::string(bytes.c_str() + format.size() + 1) : std::string();
  FormatMask mask;
  FormatMaskParse(format.c_str(), &mask);
  if (mask.length >= sizeof mask.classes) __builtin_trap();
  const uint16_t flags = size > 0 && (data[size - 1] & 1) ? kEntryMasked : 0;
  HZN32MID entry = EntryCreate(flags, 0, format.c_str(), nullptr, 0, 0, static_cast<int16_t>(size % 40));
  if (entry == kNoMID) return 0;
  EntryActivate(entry);
  EntrySetText(entry, text.c_str());
  for (size_t k = 0; k < text.size() && k < 64; ++k) {
    EntryHandleEvent(entry, EntryEvent{kEntryEventChar, 0, static_cast<uint8_t>(text[k])});
    if (k % 7 == 3) EntryHandleEvent(entry, EntryEvent{kEntryEventKey, 0, kEntryCmdBack});
    if (k % 11 == 5) EntryHandleEvent(entry, EntryEvent{kEntryEventKey, 0, kEntryCmdDelete});
  }
  {
    EntryLock lock(entry);
    TextEntry* e = lock.get();
    if (e->maxChars >= 0 && e->charCount > e->maxChars) __builtin_trap();
    if (static_cast<int32_t>(std::strlen(EntryGetBuffer(e))) > e->capacity) __builtin_trap();
  }
  HZN32MID shown = EntryGetFormattedText(entry, 1);
  if (shown != kNoMID) DocMemDecUseCount(shown);
  EntryDestroy(entry);
  return 0;
}
