// What the store, the flash writer and the test-tool requests share (not
// for other modules).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "handset_app/eep/eep_catalogue.h"
#include "handset_app/rtk/rtk.h"
#include "platform/board/clock.h"

namespace eep {

constexpr uint8_t kPidEnv = 3;
constexpr uint8_t kPidFmm = 14;
constexpr uint8_t kPidSpi = 26;
constexpr uint8_t kPidProduction = 70;
constexpr uint8_t kFmmTask = 8;
constexpr uint8_t kMagic[4] = {0x31, 0x32, 0x33, 0x34};

// Start check results.
enum : uint8_t { kCheckGood = 0, kCheckSum = 1, kCheckVersion = 2, kCheckMagic = 3, kCheckImei = 20 };

// The longest hfd_SaveBlockAndWait waits for the flash writer, in board
// time.
constexpr plat::board::Nanos kSaveWaitLimit = 10 * plat::board::kSeconds;

// One waiting caller of hfd_SaveBlockAndWait, held by the caller and by
// the flash writer; the last to let go frees it, so a caller that stopped
// waiting leaves the writer nothing dangling.
class SaveCompletion {
 public:
  // A completion of `section` with both holders.
  static SaveCompletion* New(uint8_t section) { return new SaveCompletion(section); }
  uint8_t section() const { return section_; }
  // The writer's answer (written or not); the writer lets go.
  void Signal(bool written) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      done_ = true;
      written_ = written;
      cv_.notify_all();
    }
    Release();
  }
  // The caller's wait until the answer or `deadline`; the caller lets go.
  // True when the section was written.
  bool Wait(plat::board::Nanos deadline) {
    bool written = false;
    {
      std::unique_lock<std::mutex> lk(mu_);
      plat::board::Clock::WaitUntil(cv_, lk, deadline, [this] { return done_; });
      written = done_ && written_;
    }
    Release();
    return written;
  }
  // Lets go without waiting or answering.
  void Release() {
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  explicit SaveCompletion(uint8_t section) : section_(section) {}
  ~SaveCompletion() = default;

  const uint8_t section_;
  std::atomic<int> holders_{2};
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  bool written_ = false;
};

// MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ; the copy pointer is widened and the
// caller's completion follows it.
struct FmmSaveRamReq {
  RtkMessage header;
  uint16_t id;
  uint8_t sync;
  uint8_t zero;
  uint32_t pad;
  uint8_t* copy;
  SaveCompletion* completion;
};
static_assert(offsetof(FmmSaveRamReq, id) == 8);
static_assert(offsetof(FmmSaveRamReq, sync) == 10);
static_assert(offsetof(FmmSaveRamReq, copy) == 16);
static_assert(offsetof(FmmSaveRamReq, completion) == 24);

// ---- Store (hfd_store.cpp) --------------------------------------------------

// The RAM-image area of a section of the image set, else null.
uint8_t* RamImage(uint8_t s);
// 8-bit sum of bytes 1..size-1.
uint8_t Checksum8(const uint8_t* image, uint16_t size);
void PutHeader(uint8_t* image, uint8_t s);
// The built-in default image of a section, or null.
const uint8_t* DefaultImage(uint8_t s);
// Loads the defaults into the RAM image (section of the image set).
void LoadDefaults(uint8_t s);
// The content the section writer puts in the file (flag bit 7 sections).
void BuildWriterImage(uint8_t s, uint8_t* out);
// Registers the console commands dbh and db_dump.
void AddConsoleCommands();
// Profile notification flags (profiles 1..3 at index 0..2): set by the
// saving task, cleared by the flash writer.
extern std::atomic<uint8_t> g_profile_notify[3];

// ---- Flash writer (fmm.cpp) -------------------------------------------------

// Whether the flash writer takes saves: false before its start and after
// its switch-off.
bool FmmTakesSaves();
bool FmmStarted();
// The flash mirror of a section (null before the start), for the flash
// writer's own task or with the writer stopped; its bytes change under the
// writer's lock.
uint8_t* Mirror(uint8_t s);
// Copies `count` bytes of the mirror of s from `offset` under the writer's
// lock, for other tasks; false (nothing copied) before the start or past
// the section's end.
bool CopyMirror(uint8_t s, uint16_t offset, uint16_t count, uint8_t* out);
// The read-only mapping of a section file (null when not open).
const uint8_t* FileMapping(uint8_t s);

// The flash writer's steps, also driven directly by tests and benchmarks.
void FmmOpenFiles();                      // start: folder, files, mappings, mirrors
void FmmInitParams(uint64_t mask);        // check and load, then refresh the mirrors
uint8_t FmmCheckAndLoad(uint8_t s);       // start check; repairs on failure
void FmmResetSection(uint8_t s);
void FmmApplySave(uint16_t id, const uint8_t* bytes, uint32_t code_on_length);
void FmmSavePass();
void FmmCloseFiles();
// Resets the flash writer's state (tests: a new program).
void FmmForget();
// The number of times save passes wrote the section since the start.
uint32_t FmmWriteCount(uint8_t s);

}  // namespace eep
