// The confirmation of a message's deletion: its phone number, then the
// question.
#include "libtessan/Sms/tsnsmslib/display/engine_texts.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"

// Builds two lines on the engine heap, a copy of the record's phone number and the question, and
// pushes the dialog that shows them. A string belongs to its line block once the block exists, and
// the array with its blocks belongs to the dialog once the push succeeds. A failed allocation
// leaves its slot null and skips the later steps, so one exit frees what was made.
EngineResult DeleteMessageConfirm(uint32_t* answer, const FileInfo* record) {
  constexpr uint32_t kTitle = 149;
  constexpr uint32_t kQuestion = 118;
  auto** lines = static_cast<DialogLineBlock**>(MemMgr_Allocate(2 * sizeof(DialogLineBlock*)));
  if (lines == nullptr) return kEngineOutOfMemory;
  lines[0] = lines[1] = nullptr;
  auto* number = static_cast<uint16_t*>(MemMgr_Allocate(kPhoneNumberChars * sizeof(uint16_t)));
  if (number != nullptr) {
    FS_GetPhoneNumber(record, number, kPhoneNumberChars);
    // Ends the text in the last of the 21 places, whatever the query wrote.
    number[kPhoneNumberChars - 1] = 0;
    lines[0] = DialogLineBlock_New(kDialogLineNumber, number);
    if (lines[0] == nullptr) MemMgr_Deallocate(number);
  }
  const uint16_t* question = GetResourceString(kQuestion);
  uint16_t* copy = nullptr;
  if (lines[0] != nullptr) {
    copy = question != nullptr ? CreateCopyString(question) : static_cast<uint16_t*>(MemMgr_Allocate(sizeof(uint16_t)));
    if (copy != nullptr && question == nullptr) *copy = 0;
  }
  if (copy != nullptr) {
    lines[1] = DialogLineBlock_New(kDialogLinePlain, copy);
    if (lines[1] == nullptr) MemMgr_Deallocate(copy);
  }
  EngineResult result = kEngineOutOfMemory;
  if (lines[1] != nullptr) {
    // The 1 hands the array and its blocks to the dialog; the 0 keeps the title, a resource
    // string, out of its hands.
    const DialogRequest request{kDialogKindConfirm, GetResourceString(kTitle), lines, 2, 1, 0};
    result = Navigator_Push(kRowDialog, reinterpret_cast<uintptr_t>(&request), reinterpret_cast<uintptr_t>(answer));
    if (result == kEngineOk) return result;
  }
  DialogLineBlock_Delete(lines[0]);
  DialogLineBlock_Delete(lines[1]);
  MemMgr_Deallocate(lines);
  return result;
}
