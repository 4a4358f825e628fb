#include "handset_app/eep/hfd/hfd_store.h"

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <ctime>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_defence.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/hfd/save_completion.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_send_told.h"

namespace eep {

std::atomic<uint8_t> g_profile_notify[3] = {{0}, {0}, {0}};

namespace {

struct Areas {
  uint8_t* area[kSectionCount] = {};
  Areas() {
    for (uint8_t s = 0; s < kSectionCount; ++s)
      if (InImageSet(s)) area[s] = new uint8_t[kSections[s].size]();  // lives as long as the program
  }
};

Areas& TheAreas() {
  static Areas* a = new Areas;
  return *a;
}

std::atomic<WriterPhase> g_phase{WriterPhase::kNotStarted};

// The three Wi-Fi profile blocks, whose saves are stamped.
constexpr uint16_t kFirstProfile = kFirstProfileBlock, kLastProfile = kLastProfileBlock;

// Checks a library call on block `id`: null with a defence when refused.
uint8_t* Locate(uint16_t id, uint32_t base, uint16_t* size) {
  const uint8_t s = SectionOf(id);
  if (!InImageSet(s)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, base | kHfdDefNotInImage);
    return nullptr;
  }
  if (kSections[s].held == kNotHeld) {
    din3_0GeneralDefense(DIN3_BLOCKING, base | s);
    return nullptr;
  }
  uint16_t offset = 0;
  if (!LocateBlock(id, &offset, size)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, base | kHfdDefNoBlock);
    return nullptr;
  }
  return RamImage(s) + offset;
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void StampProfile(uint16_t id, uint8_t* data) {
  hfd_SealProfileBlock(data);
  g_profile_notify[id - kFirstProfile].store(1);
}

enum class Posted { kSent, kNotTaken, kRefused };

// Posts the save to the flash writer (the copy is made only when it takes
// saves). The completion, when given, is the writer's to answer once sent.
Posted Post(uint16_t id, const uint8_t* bytes, uint16_t size, SaveCompletion* completion) {
  const WriterPhase phase = CurrentWriterPhase();
  if (phase != WriterPhase::kTakesSaves) {
    if (phase == WriterPhase::kNotStarted)
      din3_0GeneralDefense(DIN3_BLOCKING, kHfdDefSave | kHfdDefWriterNotStarted);
    return Posted::kNotTaken;
  }
  auto* copy = static_cast<uint8_t*>(RtkGetDynMemory(size));
  auto* req = static_cast<FmmSaveRamReq*>(RtkGetMemory(sizeof(FmmSaveRamReq)));
  if (copy == nullptr || req == nullptr) {
    if (copy != nullptr) RtkReleaseMemory(copy);
    if (req != nullptr) RtkReleaseMemory(req);
    return Posted::kRefused;
  }
  std::memcpy(copy, bytes, size);
  req->id = id;
  req->sync = completion != nullptr ? 1 : 0;
  req->zero = 0;
  req->pad = 0;
  req->copy = copy;
  req->completion = completion;
  const RtkProcessAddress fmm = RtkAddress(0, kPidFmm);
  const int sent = RtkSendMsgToProcessTold(fmm, fmm, MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ, req);
  if (sent == RtkOk) return Posted::kSent;
  // A queue that refused the request released it; the copy is still ours.
  if (sent != kRtkPostRefused) RtkReleaseMemory(req);
  RtkReleaseMemory(copy);
  return Posted::kRefused;
}

// Fills the block in the RAM image under the image lock, posts it and waits
// for the flash writer outside the lock. `fill` may refuse.
template <typename Fill>
uint8_t* SaveAndWait(uint16_t id, Fill fill) {
  uint16_t size = 0;
  uint8_t* at = Locate(id, kHfdDefSave, &size);
  if (at == nullptr) return nullptr;
  const plat::board::Nanos deadline = plat::board::Clock::Now() + kSaveWaitLimit;
  SaveCompletion* done = nullptr;
  Posted posted;
  {
    std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
    if (!fill(at, size)) return nullptr;
    done = SaveCompletion::New(SectionOf(id));
    posted = Post(id, at, size, done);
  }
  if (posted == Posted::kSent) return done->Wait(deadline) ? at : nullptr;
  done->Release();  // the writer never had it
  done->Release();
  return posted == Posted::kNotTaken ? at : nullptr;
}

}  // namespace

uint8_t* RamImage(uint8_t s) { return InImageSet(s) ? TheAreas().area[s] : nullptr; }

void SetWriterPhase(WriterPhase phase) { g_phase.store(phase); }
WriterPhase CurrentWriterPhase() { return g_phase.load(); }

}  // namespace eep

std::recursive_mutex& hfd_ImageLock() {
  static auto* lock = new std::recursive_mutex;  // lives as long as the program
  return *lock;
}

using namespace eep;

extern "C" {

uint8_t* hfd2_30ReadBlockNameInRamImage(BlockName id) {
  uint16_t size = 0;
  return Locate(id, kHfdDefRead, &size);
}

uint8_t* hfd2_31SaveBlockNameInRamImage(BlockName id, uint8_t* data) {
  uint16_t size = 0;
  uint8_t* at = Locate(id, kHfdDefSave, &size);
  if (at == nullptr || data == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> lk(hfd_ImageLock());
  std::memcpy(at, data, size);
  if (id >= kFirstProfile && id <= kLastProfile) StampProfile(id, data);
  Post(id, data, size, nullptr);
  return at;
}

uint8_t* hfd_SaveBlockAndWait(BlockName id, const uint8_t* data) {
  if (data == nullptr) return nullptr;
  uint16_t size = 0;
  return SaveAndWait(id, [&](uint8_t* at, uint16_t block_size) {
    size = block_size;
    std::memcpy(at, data, size);
    return true;
  });
}

uint8_t* hfd_SaveBlockPartAndWait(BlockName id, uint16_t offset, const uint8_t* bytes, uint16_t count) {
  if (bytes == nullptr) return nullptr;
  return SaveAndWait(id, [&](uint8_t* at, uint16_t size) {
    if (offset > size || count > size - offset) return false;
    std::memcpy(at + offset, bytes, count);
    return true;
  });
}

uint32_t hfd_Crc32(const uint8_t* bytes, uint32_t count) {
  static const auto* table = [] {
    auto* t = new uint32_t[256];
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (uint32_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

void hfd_SealProfileBlock(uint8_t* block) {
  srandom(static_cast<unsigned>(time(nullptr)));
  const uint32_t stamp = static_cast<uint32_t>(random());
  for (size_t k = 0; k < 3; ++k) {
    uint8_t* part = block + kProfilePartOffset[k];
    PutBe32(part, kProfileCheckWord);
    PutBe32(part + kProfileStampAt, stamp);
    PutBe32(part + kProfileCrcAt, hfd_Crc32(part + kProfileStampAt, kProfilePartSize[k] - kProfileStampAt));
  }
}

}  // extern "C"

namespace {

struct RamImageLoad {
  std::mutex mu;
  std::condition_variable cv;
  bool expected = false;
  bool loaded = false;
};
RamImageLoad& Load() {
  static auto* l = new RamImageLoad();
  return *l;
}

}  // namespace

void hfd_ExpectRamImageLoad() {
  std::lock_guard<std::mutex> lk(Load().mu);
  Load().expected = true;
}

void hfd_RamImageLoaded() {
  {
    std::lock_guard<std::mutex> lk(Load().mu);
    Load().loaded = true;
  }
  Load().cv.notify_all();
}

bool hfd_WaitRamImageLoaded(int timeout_ms) {
  std::unique_lock<std::mutex> lk(Load().mu);
  return Load().cv.wait_for(lk, std::chrono::milliseconds(timeout_ms),
                            [] { return !Load().expected || Load().loaded; });
}
