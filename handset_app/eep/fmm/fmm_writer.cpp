#include "handset_app/eep/fmm/fmm_writer.h"

#include <syslog.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "handset_app/din/watchdog.h"
#include "handset_app/eep/fmm/file_backend.h"
#include "handset_app/eep/fmm/fmm.h"
#include "handset_app/eep/fmm/fmm_defence.h"
#include "handset_app/eep/fmm/fmm_handlers.h"
#include "handset_app/eep/fmm/fmm_services.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/hfd/save_completion.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/syslog/syslog.h"

namespace eep {
namespace {

constexpr uint64_t kEverySection = kSectionCount >= 64 ? ~uint64_t{0} : (uint64_t{1} << kSectionCount) - 1;

struct SectionState {
  uint8_t* mirror = nullptr;
  uint8_t dirty = 0;
  std::atomic<uint32_t> writes{0};
};

// Only FMM's task changes the writer's records; the mirror bytes (and the
// mirror pointers) change under `mu`, which other tasks take to read them.
struct Writer {
  std::mutex mu;
  SectionState sections[kSectionCount];
  const SectionBackend* backend = &FileSectionBackend();
  const RtkTransition* home = s_fmm_IdleState;
  std::vector<SaveCompletion*> waiters;
  uint8_t restore_report = 0;
  std::atomic<uint32_t> save_due{0};  // the tick the save pass is due at
  uint64_t unwritten = 0;  // sections whose stored image has never held a section
  bool medium = true;      // false after a start that could not open the medium
  std::atomic<uint8_t> reset_mode{0};
  std::atomic<uint8_t> status[kSectionCount] = {};
  std::atomic<uint8_t> imei_status{0};
};

Writer& W() {
  static Writer* w = new Writer;
  return *w;
}

}  // namespace

namespace {

void ReportWriteError(int err) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kFmmDefWrite | (static_cast<uint32_t>(err) & 0xFF));
}

// Puts `image` with its checksum byte through `put` (the backend's replace
// or stage); a failure is reported. True when put.
// Without a medium nothing is put, quietly: the start reported it.
bool PutSection(uint8_t s, const uint8_t* image, int (*put)(uint8_t, const uint8_t*)) {
  if (!W().medium) return false;
  const uint16_t size = kSections[s].size;
  std::vector<uint8_t> buf(image, image + size);
  buf[kChecksumAt] = Checksum8(buf.data(), size);  // the cipher step leaves the bytes as they are
  const int err = put(s, buf.data());
  if (err != 0) ReportWriteError(err);
  return err == 0;
}

}  // namespace

bool FmmWriteSection(uint8_t s, const uint8_t* image) { return PutSection(s, image, W().backend->replace); }

namespace {

void RefreshMirror(uint8_t s) {
  Writer& w = W();
  SectionState& sec = w.sections[s];
  if (sec.mirror == nullptr) return;
  const uint8_t* src = InImageSet(s) ? RamImage(s) : w.backend->read(s);
  std::lock_guard<std::mutex> lk(w.mu);
  if (src != nullptr) std::memcpy(sec.mirror, src, kSections[s].size);
}

void NotifySimProfiles() {
  if (FmmServicesInUse().sim_profile_switch() == 0) return;
  for (uint8_t k = 1; k <= 3; ++k) {
    if (g_profile_notify[k - 1].exchange(0) == 0) continue;
    auto* ind = fmm::NewMessage<FmmSimProfileInd>();
    if (ind != nullptr) ind->profile = k;
    fmm::Send(RtkAddress(0, kPidSpi), MOBI_FMM_UPDATE_SIM_PROFILE_IND, ind);
  }
}

}  // namespace

void FmmUseBackend(const SectionBackend& backend) { W().backend = &backend; }
const SectionBackend& FmmBackend() { return *W().backend; }

uint8_t* Mirror(uint8_t s) { return s < kSectionCount ? W().sections[s].mirror : nullptr; }
const uint8_t* FileMapping(uint8_t s) { return s < kSectionCount ? W().backend->read(s) : nullptr; }
uint32_t FmmWriteCount(uint8_t s) { return s < kSectionCount ? W().sections[s].writes.load() : 0; }

bool CopyMirror(uint8_t s, uint16_t offset, uint16_t count, uint8_t* out) {
  if (s >= kSectionCount || offset > kSections[s].size || count > kSections[s].size - offset) return false;
  Writer& w = W();
  std::lock_guard<std::mutex> lk(w.mu);
  const uint8_t* mirror = w.sections[s].mirror;
  if (mirror == nullptr) return false;
  std::memcpy(out, mirror + offset, count);
  return true;
}

void LoadDefaults(uint8_t s) {
  uint8_t* ram = RamImage(s);
  if (ram == nullptr) return;
  bool filled = false;
  {
    // Other tasks read the image while the start-up check runs.
    std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
    filled = FillDefaults(s, ram);
  }
  if (!filled) din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefNoDefault | s);
}

void FmmStartTimer(RtkTimerId id, uint32_t ticks) { FmmServicesInUse().start_timer(id, kFmmTask, ticks, 1); }
void FmmStopTimer(RtkTimerId id) { FmmServicesInUse().stop_timer(id); }
uint32_t FmmTimerLeft(RtkTimerId id) { return FmmServicesInUse().timer_left(id); }

void FmmRestartSaveTimer() {
  // A running timer is left as it is, so a stream of saves costs the
  // timer driver nothing: its expiry starts it again for the rest of the
  // quiet time (FmmSavePassWaits).
  W().save_due.store(FmmServicesInUse().ticks() + kFmmSaveTicks, std::memory_order_relaxed);
  if (FmmTimerLeft(FMM_TIMER_WAIT_FOR_FLASH_WRITE) > 0) return;
  FmmStopTimer(FMM_TIMER_WAIT_FOR_FLASH_WRITE);
  FmmStartTimer(FMM_TIMER_WAIT_FOR_FLASH_WRITE, kFmmSaveTicks);
}

bool FmmSavePassWaits() {
  const uint32_t due = W().save_due.load(std::memory_order_relaxed);
  // The timer counts from its start: where the clock moved on between the
  // look at it and the start, the timer starts again from the new tick,
  // so that it never ends after the due tick.
  for (int tries = 0;; ++tries) {
    const uint32_t now = FmmServicesInUse().ticks();
    const int32_t left = static_cast<int32_t>(due - now);
    if (left <= 0) return false;
    FmmStartTimer(FMM_TIMER_WAIT_FOR_FLASH_WRITE, static_cast<uint32_t>(left));
    if (tries == 3 || FmmServicesInUse().ticks() == now) return true;
    FmmStopTimer(FMM_TIMER_WAIT_FOR_FLASH_WRITE);
  }
}

void FmmOpenFiles() {
  Writer& w = W();
  {
    std::lock_guard<std::mutex> lk(w.mu);
    for (uint8_t s = 0; s < kSectionCount; ++s) {
      if (w.sections[s].mirror == nullptr) w.sections[s].mirror = new uint8_t[kSections[s].size]();
      w.sections[s].dirty = 0;
    }
  }
  w.restore_report = 0;
  SectionOpenReport report{};
  w.backend->open(&report);
  w.medium = !report.no_medium;
  if (!w.medium) {
    // One report; every section then starts from its defaults, kept in
    // the RAM image only.
    const int err = report.error_count > 0 ? report.errors[0] : 0;
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kFmmDefStart | (static_cast<uint32_t>(err) & 0xFF));
    w.unwritten = kEverySection;
    SetWriterPhase(WriterPhase::kTakesSaves);
    return;
  }
  for (int i = 0; i < report.error_count; ++i)
    din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefStart | (static_cast<uint32_t>(report.errors[i]) & 0xFF));
  w.unwritten = report.unwritten;
  if (const int unwritten = __builtin_popcountll(report.unwritten))
    ProcessSyslog(kPidFmm, LOG_NOTICE, "%d of %d settings sections are new and start from their defaults",
                  unwritten, kSectionCount);
  SetWriterPhase(WriterPhase::kTakesSaves);
}

uint8_t FmmCheckAndLoad(uint8_t s) {
  Writer& w = W();
  din2_29StartWDTTimer();
  const SectionRow& sec = kSections[s];
  const uint8_t* file = w.backend->read(s);
  uint8_t result = kCheckGood;
  if (file == nullptr || !HasMagic(file)) {
    result = kCheckMagic;
  } else if (file[kVersionAt] != sec.version) {
    result = kCheckVersion;
  } else if (StoredLength(file) != sec.size) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kFmmDefStoredLength | s);
    result = kCheckVersion;
  } else {
    if (uint8_t* ram = RamImage(s)) {
      std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
      std::memcpy(ram, file, sec.size);
    }
    if (Checksum8(file, sec.size) != file[kChecksumAt]) result = kCheckSum;
    if (result == kCheckGood && s == HEE_IMEI_SECTION) {
      const uint8_t* ram = RamImage(s);
      result = std::memcmp(ram, file, sec.size) != 0 ? kCheckImei : kCheckGood;
      w.imei_status = result;
    }
  }
  w.status[s] = result;
  const bool unwritten = (w.unwritten >> s & 1) != 0;
  w.unwritten &= ~(1ull << s);
  if (result == kCheckGood || (sec.flags & kFlagRepairNothing)) {
    if (uint8_t* ram = RamImage(s)) {
      std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
      PutStoredLength(ram, sec.size);
    }
  } else if (unwritten) {
    // A stored image that never held the section gets the defaults
    // quietly, in the file too (also where a repair would leave the file
    // as it is).
    FmmResetSection(s);
  } else {
    // A repaired section is recorded: the handset goes on with its defaults.
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kFmmDefRepaired | s);
    if (sec.flags & kFlagRepairImageOnly)
      LoadDefaults(s);
    else
      FmmResetSection(s);
  }
  return result;
}

void FmmResetSection(uint8_t s) {
  const SectionRow& sec = kSections[s];
  if (InImageSet(s)) LoadDefaults(s);
  if (sec.flags & kFlagSectionWriter) {
    std::vector<uint8_t> img(sec.size);
    BuildWriterImage(s, img.data());
    FmmWriteSection(s, img.data());
  } else {
    const uint8_t* src = (sec.reset_source & 0x80) ? RamImage(s) : DefaultImage(s);
    if (src != nullptr) FmmWriteSection(s, src);
  }
  RefreshMirror(s);
}

void FmmInitParams(uint64_t mask) {
  for (uint8_t s = 0; s < kSectionCount; ++s)
    if (mask >> s & 1) FmmCheckAndLoad(s);
  for (uint8_t s = 0; s < kSectionCount; ++s) RefreshMirror(s);
  // The RAM image counts as loaded once every section has been.
  static std::atomic<uint64_t> loaded{0};
  if (((loaded.fetch_or(mask) | mask) & kEverySection) == kEverySection) hfd_RamImageLoaded();
}

void FmmApplySave(uint16_t id, const uint8_t* bytes, uint32_t code_base) {
  const uint8_t s = SectionOf(id);
  uint16_t offset = 0, size = 0;
  uint8_t* mirror = Mirror(s);
  if (mirror == nullptr || !LocateBlock(id, &offset, &size)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, code_base | kFmmDefDetailNoBlock);
    return;
  }
  bool length_repaired = false;
  {
    std::lock_guard<std::mutex> lk(W().mu);
    std::memcpy(mirror + offset, bytes, size);
    if (StoredLength(mirror) != kSections[s].size) {
      PutStoredLength(mirror, kSections[s].size);
      length_repaired = true;
    }
  }
  if (length_repaired) din3_0GeneralDefense(DIN3_NO_BLOCKING, code_base | kFmmDefDetailLength);
  W().sections[s].dirty = 1;
  FmmRestartSaveTimer();
}

void FmmSavePass() {
  Writer& w = W();
  const SectionBackend& medium = *w.backend;
  // Where the medium stages, every section of the pass is staged and the
  // whole pass made durable by one sync before anyone hears of it.
  const bool staged = medium.stage != nullptr && medium.sync != nullptr;
  uint64_t written = 0, failed = 0;
  for (uint8_t s = 0; s < kSectionCount; ++s) {
    SectionState& sec = w.sections[s];
    if (sec.dirty != 1 || sec.mirror == nullptr) continue;
    if (StoredLength(sec.mirror) != kSections[s].size) din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefPassLength);
    sec.dirty = 0;
    if (PutSection(s, sec.mirror, staged ? medium.stage : medium.replace))
      written |= 1ull << s;
    else
      failed |= 1ull << s;
  }
  if (staged && written != 0) {
    if (const int err = medium.sync()) {
      ReportWriteError(err);
      failed |= written;
      written = 0;
    }
  }
  // A section that could not be written stays dirty for the next pass.
  for (uint8_t s = 0; s < kSectionCount; ++s) {
    if (failed >> s & 1) w.sections[s].dirty = 1;
    if (written >> s & 1) w.sections[s].writes.fetch_add(1);
  }
  // The SIM side hears of profiles that reached their file; the others'
  // flags wait for the pass that writes them.
  if (written >> HEE_PROFILE_SECTION & 1) NotifySimProfiles();
  std::vector<SaveCompletion*> waiting;
  waiting.swap(w.waiters);
  for (SaveCompletion* c : waiting) c->Signal((failed >> c->section() & 1) == 0);
  if (w.restore_report) {
    w.restore_report = 0;
    din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefRestored);
  }
}

void FmmCloseFiles() { W().backend->close(); }

void FmmForget() {
  FmmCloseFiles();
  Writer& w = W();
  FmmReleaseWaiters();
  {
    std::lock_guard<std::mutex> lk(w.mu);
    for (auto& sec : w.sections) {
      sec.dirty = 0;
      sec.writes = 0;
      if (sec.mirror != nullptr) std::memset(sec.mirror, 0, 1);
    }
  }
  w.home = s_fmm_IdleState;
  w.restore_report = 0;
  w.unwritten = 0;
  w.medium = true;
  SetWriterPhase(WriterPhase::kNotStarted);
  for (uint8_t s = 0; s < kSectionCount; ++s)
    if (uint8_t* ram = RamImage(s)) std::memset(ram, 0, kSections[s].size);
  for (auto& flag : g_profile_notify) flag.store(0);
}

void FmmRestoreSettings() {
  Writer& w = W();
  {
    std::lock_guard<std::mutex> lk(w.mu);
    if (const uint8_t* def = DefaultImage(HEE_HOTKEY_SECTION)) {
      std::memcpy(Mirror(HEE_HOTKEY_SECTION), def, kSections[HEE_HOTKEY_SECTION].size);
      w.sections[HEE_HOTKEY_SECTION].dirty = 1;
    }
    if (const uint8_t* def = DefaultImage(HEE_MELODY_SECTION)) {
      uint8_t* m = Mirror(HEE_MELODY_SECTION);
      std::memcpy(m + 8, def + 8, 33);
      m[253] = def[253];
      m[255] = def[255];
      w.sections[HEE_MELODY_SECTION].dirty = 1;
    }
  }
  FmmResetSection(HEE_CALLLIST_SECTION);
  if (const uint8_t* def = DefaultImage(HEE_SETTINGS_SECTION)) {
    std::lock_guard<std::mutex> lk(w.mu);
    uint8_t* m = Mirror(HEE_SETTINGS_SECTION);
    struct Keep { uint16_t at, n; };
    const Keep keep[] = {{260, 4}, {776, 2}, {865, 3}, {870, 1}, {901, 58}};
    uint8_t saved[68];
    size_t k = 0;
    for (const Keep& c : keep) std::memcpy(saved + k, m + c.at, c.n), k += c.n;
    std::memcpy(m, def, kSections[HEE_SETTINGS_SECTION].size);
    k = 0;
    for (const Keep& c : keep) std::memcpy(m + c.at, saved + k, c.n), k += c.n;
    w.sections[HEE_SETTINGS_SECTION].dirty = 1;
  }
  w.restore_report = 1;
  FmmRestartSaveTimer();
}

bool FmmAnyDirty() {
  for (const auto& sec : W().sections)
    if (sec.dirty) return true;
  return false;
}

void FmmSetHome(const RtkTransition* home) { W().home = home; }
const RtkTransition* FmmHome() { return W().home; }

void FmmAddWaiter(SaveCompletion* completion) { W().waiters.push_back(completion); }

void FmmReleaseWaiters() {
  Writer& w = W();
  for (SaveCompletion* c : w.waiters) c->Signal(false);
  w.waiters.clear();
}

void FmmSetResetMode(uint8_t mode) { W().reset_mode = mode; }
uint8_t FmmResetMode() { return W().reset_mode; }

uint8_t FmmStartStatus(uint8_t s) {
  if (s >= kSectionCount) return 0;
  const uint8_t imei = W().imei_status.load();
  return s == HEE_IMEI_SECTION && imei != 0 ? imei : W().status[s].load();
}

}  // namespace eep
