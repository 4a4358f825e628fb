// The directory module's search for the name of a number.
#include "handset_app/MMI/look/srce/lk_dir_search.h"

#include <cstring>

#include "handset_app/PROT/spv/spvdir/spd.h"
#include "handset_app/PROT/spv/spvdir/spd_messages.h"
#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/ids/process_ids.h"

namespace {

// The whole-number searches: SPD's mode 1 compares the whole number, SMPB's
// mode 1 the whole numbers of the candidates' slots.
constexpr uint8_t kDirNumberSearch = 1;
constexpr uint8_t kSmbNumberSearch = 1;

template <typename T>
T* NewRequest() {
  auto* q = static_cast<T*>(RtkGetMemory(sizeof(T)));
  if (q != nullptr) std::memset(RtkParams(&q->h.head), 0, sizeof(T) - sizeof(RtkMessage));
  return q;
}

void CopyText(uint8_t* field, size_t size, const char* text) {
  if (text != nullptr) std::strncpy(reinterpret_cast<char*>(field), text, size - 1);
}

}  // namespace

void dir1_SendSearchByNameReq(uint8_t mode, const char* number) {
  const RtkProcessAddress mmi = RtkAddress(0, PID_MMI);
  if (mode == 0) {
    auto* q = NewRequest<DirReadReq>();
    if (q == nullptr) return;
    q->query.list_mask = kSpdListMask[kSpdAdn];
    q->query.record = 0xFFFF;
    q->query.mode = kDirNumberSearch;
    CopyText(q->query.key, sizeof q->query.key, number);
    Rtk05_2SendMsgToProcess(mmi, RtkAddress(0, PID_SPD), APPI_DIR_READ_REQ, &q->h.head);
    return;
  }
  auto* q = NewRequest<SmbReadReq>();
  if (q == nullptr) return;
  q->mask = kSmbMaskContacts;
  q->position = 1;
  q->mode = kSmbNumberSearch;
  CopyText(q->text, sizeof q->text, number);
  Rtk05_2SendMsgToProcess(mmi, RtkAddress(0, PID_SMPB), MAPI_SMPB_READ_REQ, &q->h.head);
}
