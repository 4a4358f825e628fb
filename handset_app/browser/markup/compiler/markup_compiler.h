// The markup compiler: HTML, XHTML, WML and XML source in the native
// character set into the kit's compiled document (WBXML 1.3, code page 0
// tokens of the kit), in place of the source in the caller's handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

enum MarkupResult : int {
  kMarkupOk = 0,
  kMarkupIllegalToken = 1,
  kMarkupEmptyToken = 2,
  kMarkupNotWellFormed = 9,
  kMarkupScannerFailed = 12,
  kMarkupNoMemory = 13,
  kMarkupStopped = 14,  // a stop request: what was compiled is finished, 0 returned
};

// The public identifier of `mmc` documents (others carry 1, unknown).
inline constexpr uint32_t kMarkupMmcPublicId = 4366;
// Source beyond this many bytes is cut off.
inline constexpr uint32_t kMarkupSourceLimit = 65536;

// Compiles the handle's text; 0 with the compiled document in the handle,
// else a failure code (for 9 and 13 the handle holds the message text).
int MarkupCompileText(int reserved, HZN32MID document);

// The message text of a failure code.
const char* MarkupErrorText(int code);

// The entry kinds of the compiler stack.
enum MarkupEntryKind : uint32_t {
  kEntryEmpty = 0,
  kEntryStagEnd = 1,
  kEntryEntity = 2,
  kEntryTag = 3,
  kEntryImpliedEnd = 7,
  kEntryAtt = 8,
  kEntryAttVal = 9,
  kEntryContent = 14,
  kEntryEtag = 15,
  kEntryVarEscape = 19,
  kEntryVarUnesc = 20,
  kEntryVarNoesc = 21,
};

// One compiler-stack entry, 12 bytes as stored.
struct __attribute__((packed)) MarkupEntry {
  uint32_t type;
  uint32_t tok;  // code-page 0 code in its low 8 bits; 0 for a literal name
  int32_t idx;   // string-table index, character value, or -1
};
static_assert(sizeof(MarkupEntry) == 12, "a compiler-stack entry is 12 bytes");
static_assert(offsetof(MarkupEntry, tok) == 4 && offsetof(MarkupEntry, idx) == 8, "entry field offsets");
