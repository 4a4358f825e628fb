// What the store, the flash writer and the test-tool requests share (not
// for other modules).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "handset_app/eep/eep_catalogue.h"
#include "handset_app/rtk/rtk.h"

namespace eep {

constexpr uint8_t kPidEnv = 3;
constexpr uint8_t kPidFmm = 14;
constexpr uint8_t kPidSpi = 26;
constexpr uint8_t kPidProduction = 70;
constexpr uint8_t kFmmTask = 8;
constexpr uint8_t kMagic[4] = {0x31, 0x32, 0x33, 0x34};

// Start check results.
enum : uint8_t { kCheckGood = 0, kCheckSum = 1, kCheckVersion = 2, kCheckMagic = 3, kCheckImei = 20 };

// One waiting caller of hfd_SaveBlockAndWait.
struct SaveCompletion {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  void Signal() {
    std::lock_guard<std::mutex> lk(mu);
    done = true;
    cv.notify_all();
  }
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
// Profile notification flags (profiles 1..3 at index 0..2).
extern uint8_t g_profile_notify[3];

// ---- Flash writer (fmm.cpp) -------------------------------------------------

// Whether the flash writer takes saves: false before its start and after
// its switch-off.
bool FmmTakesSaves();
bool FmmStarted();
// The flash mirror of a section (null before the start).
uint8_t* Mirror(uint8_t s);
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
