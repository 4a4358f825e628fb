#include "handset_app/eep/fmm.h"

#include <errno.h>
#include <fcntl.h>
#include <syslog.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/eep/eep_internal.h"
#include "handset_app/eep/hfd_store.h"
#include "handset_app/eep/fmm_states.h"
#include "handset_app/hw/din3_defense.h"
#include "handset_app/hw/hw_watchdog.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/syslog/syslog.h"
#include "platform/fs/root_fs.h"

// Neighbours that may not be linked in: the SIM side's profile switch and
// the security module's lock word.
extern "C" {
extern uint8_t gv_SimProfileSwitch __attribute__((weak));
uint16_t sec1_GetLockFlags(void) __attribute__((weak));
void sec1_SetLockFlags(uint16_t flags) __attribute__((weak));
int tfs_DeleteMmsFiles(void) __attribute__((weak));
}

// The kernel timers are bound weakly: programs that fake the hardware
// layer (which holds the timer service) link FMM's states without them.
__attribute__((weak)) int RtkStartTimer(RtkTimerId id, uint8_t task, uint32_t ticks, uint8_t flag);
__attribute__((weak)) int RtkStopTimer(RtkTimerId id);
__attribute__((weak)) uint32_t RtkTimerExtractValue(RtkTimerId id);

namespace eep {
namespace {

struct SectionFile {
  int fd = -1;
  uint8_t* map = nullptr;
  uint8_t* mirror = nullptr;
  uint8_t dirty = 0;
  std::atomic<uint32_t> writes{0};
};

// Only FMM's task changes the writer's records; the mirror bytes (and the
// mirror pointers) change under `mu`, which other tasks take to read them.
struct Writer {
  std::mutex mu;
  SectionFile files[kSectionCount];
  int dir_fd = -1;
  const RtkTransition* home = s_fmm_IdleState;
  std::vector<SaveCompletion*> waiters;
  uint8_t restore_report = 0;
  uint64_t unwritten = 0;  // sections whose file has never held a section
  std::atomic<uint8_t> reset_mode{0};
  std::atomic<uint8_t> status[kSectionCount] = {};
  std::atomic<uint8_t> imei_status{0};
};

Writer& W() {
  static Writer* w = new Writer;
  return *w;
}

std::atomic<bool> g_started{false};
std::atomic<bool> g_takes_saves{false};

constexpr const char* kFolder = "/data/eep";
constexpr uint32_t kDefStart = 0x41010100;
constexpr uint32_t kDefWrite = 0x41010600;  // a section file could not be replaced

std::string TempName(uint8_t s) { return std::string(".") + kSections[s].file + ".tmp"; }

void Unmap(SectionFile& f, uint16_t size) {
  if (f.map != nullptr) munmap(f.map, size);
  f.map = nullptr;
  if (f.fd >= 0) close(f.fd);
  f.fd = -1;
}

// Opens and maps the section file; 0 or errno.
int OpenAndMap(uint8_t s) {
  SectionFile& f = W().files[s];
  const uint16_t size = kSections[s].size;
  const int fd = openat(W().dir_fd, kSections[s].file, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (m == MAP_FAILED) {
    const int e = errno;
    close(fd);
    return e;
  }
  Unmap(f, size);
  f.fd = fd;
  f.map = static_cast<uint8_t*>(m);
  return 0;
}

// Replaces the section file by `bytes` (the section size): temporary file,
// sync, rename, sync of the folder, then the new file is mapped. 0 or errno.
int ReplaceFile(uint8_t s, const uint8_t* bytes) {
  Writer& w = W();
  if (w.dir_fd < 0) return EBADF;
  const uint16_t size = kSections[s].size;
  const std::string tmp = TempName(s);
  const int fd = openat(w.dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = 0;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && renameat(w.dir_fd, tmp.c_str(), w.dir_fd, kSections[s].file) != 0) err = errno;
  if (err != 0) {
    unlinkat(w.dir_fd, tmp.c_str(), 0);
    return err;
  }
  fsync(w.dir_fd);
  return OpenAndMap(s);
}

// Writes `image` with its checksum byte to the file; a failure is reported.
bool WriteSection(uint8_t s, const uint8_t* image) {
  const uint16_t size = kSections[s].size;
  std::vector<uint8_t> buf(image, image + size);
  buf[0] = Checksum8(buf.data(), size);  // the cipher step leaves the bytes as they are
  const int err = ReplaceFile(s, buf.data());
  if (err != 0) din3_0GeneralDefense(DIN3_NO_BLOCKING, kDefWrite | (static_cast<uint32_t>(err) & 0xFF));
  return err == 0;
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void RefreshMirror(uint8_t s) {
  Writer& w = W();
  SectionFile& f = w.files[s];
  if (f.mirror == nullptr) return;
  const uint8_t* src = InImageSet(s) ? RamImage(s) : f.map;
  std::lock_guard<std::mutex> lk(w.mu);
  if (src != nullptr) std::memcpy(f.mirror, src, kSections[s].size);
}

// Whether every byte is 0xFF: the content the start gives a new file.
bool Blank(const uint8_t* bytes, uint16_t size) {
  for (uint16_t i = 0; i < size; ++i)
    if (bytes[i] != 0xFF) return false;
  return true;
}

void StartTimer(RtkTimerId id, uint32_t ticks) {
  if (&RtkStartTimer != nullptr) RtkStartTimer(id, kFmmTask, ticks, 1);
}
void StopTimer(RtkTimerId id) {
  if (&RtkStopTimer != nullptr) RtkStopTimer(id);
}
uint32_t TimerLeft(RtkTimerId id) { return &RtkTimerExtractValue != nullptr ? RtkTimerExtractValue(id) : 0; }

void RestartSaveTimer() {
  StopTimer(kFmmSaveTimer);
  StartTimer(kFmmSaveTimer, kFmmSaveTicks);
}




void FreeRamRequest(RtkMessage* m) {
  auto* req = reinterpret_cast<FmmSaveRamReq*>(m);
  if (req->copy != nullptr) RtkReleaseMemory(req->copy);
  req->copy = nullptr;
  if (req->completion != nullptr) req->completion->Signal(false);
  req->completion = nullptr;
}

}  // namespace

bool FmmTakesSaves() { return g_takes_saves.load(); }
bool FmmStarted() { return g_started.load(); }
uint8_t* Mirror(uint8_t s) { return s < kSectionCount ? W().files[s].mirror : nullptr; }
const uint8_t* FileMapping(uint8_t s) { return s < kSectionCount ? W().files[s].map : nullptr; }
uint32_t FmmWriteCount(uint8_t s) { return s < kSectionCount ? W().files[s].writes.load() : 0; }

bool CopyMirror(uint8_t s, uint16_t offset, uint16_t count, uint8_t* out) {
  if (s >= kSectionCount || offset > kSections[s].size || count > kSections[s].size - offset) return false;
  Writer& w = W();
  std::lock_guard<std::mutex> lk(w.mu);
  const uint8_t* mirror = w.files[s].mirror;
  if (mirror == nullptr) return false;
  std::memcpy(out, mirror + offset, count);
  return true;
}

void FmmOpenFiles() {
  Writer& w = W();
  {
    std::lock_guard<std::mutex> lk(w.mu);
    for (uint8_t s = 0; s < kSectionCount; ++s) {
      if (w.files[s].mirror == nullptr) w.files[s].mirror = new uint8_t[kSections[s].size]();
      w.files[s].dirty = 0;
    }
  }
  w.restore_report = 0;
  w.unwritten = 0;
  // The folder is reached beneath the root folder; its files by name
  // beneath the folder, never through a link.
  if (plat::fs::MakeDir(kFolder, 0700) != 0 && errno != EEXIST)
    din3_0GeneralDefense(DIN3_BLOCKING, kDefStart | (static_cast<uint32_t>(errno) & 0xFF));
  if (w.dir_fd >= 0) close(w.dir_fd);
  w.dir_fd = plat::fs::Open(kFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (w.dir_fd < 0) {
    din3_0GeneralDefense(DIN3_BLOCKING, kDefStart | (static_cast<uint32_t>(errno) & 0xFF));
  } else {
    fchmod(w.dir_fd, 0700);
    int unwritten = 0;
    for (uint8_t s = 0; s < kSectionCount; ++s) {
      const uint16_t size = kSections[s].size;
      unlinkat(w.dir_fd, TempName(s).c_str(), 0);
      struct stat st {};
      const bool found = fstatat(w.dir_fd, kSections[s].file, &st, AT_SYMLINK_NOFOLLOW) == 0;
      const bool missing = !found && errno == ENOENT;
      const bool usable = found && S_ISREG(st.st_mode) && st.st_size == size;
      int err = 0;
      bool empty = missing;  // a file of the wrong size or kind is damage, not news
      if (usable) {
        err = OpenAndMap(s);
        if (err == 0) fchmod(w.files[s].fd, 0600);
        empty = err == 0 && Blank(w.files[s].map, size);
      } else {
        std::vector<uint8_t> ff(size, 0xFF);
        err = ReplaceFile(s, ff.data());
      }
      if (err != 0) din3_0GeneralDefense(DIN3_BLOCKING, kDefStart | (static_cast<uint32_t>(err) & 0xFF));
      if (empty && err == 0) {
        w.unwritten |= 1ull << s;
        ++unwritten;
      }
    }
    if (unwritten != 0)
      ProcessSyslog(kPidFmm, LOG_NOTICE, "%d of %d settings sections are new and start from their defaults",
                    unwritten, kSectionCount);
  }
  g_started = true;
  g_takes_saves = true;
}

uint8_t FmmCheckAndLoad(uint8_t s) {
  Writer& w = W();
  din2_29StartWDTTimer();
  const SectionRow& sec = kSections[s];
  const uint8_t* file = w.files[s].map;
  uint8_t result = kCheckGood;
  if (file == nullptr || std::memcmp(file + 4, kMagic, 4) != 0) {
    result = kCheckMagic;
  } else if (file[1] != sec.version) {
    result = kCheckVersion;
  } else if (Be16(file + 2) != sec.size) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x41020100u | s);
    result = kCheckVersion;
  } else {
    if (uint8_t* ram = RamImage(s)) std::memcpy(ram, file, sec.size);
    if (Checksum8(file, sec.size) != file[0]) result = kCheckSum;
    if (result == kCheckGood && s == HEE_IMEI_SECTION) {
      const uint8_t* ram = RamImage(s);
      result = std::memcmp(ram, file, sec.size) != 0 ? kCheckImei : 0;
      w.imei_status = result;
    }
  }
  w.status[s] = result;
  const bool unwritten = (w.unwritten >> s & 1) != 0;
  w.unwritten &= ~(1ull << s);
  if (result == kCheckGood || (sec.flags & kFlagRepairNothing)) {
    if (uint8_t* ram = RamImage(s)) PutBe16(ram + 2, sec.size);
  } else if (unwritten) {
    // A file that never held the section gets the defaults quietly, in the
    // file too (also where a repair would leave the file as it is).
    FmmResetSection(s);
  } else {
    // A repaired section is recorded: the handset goes on with its defaults.
    din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x41020C00u | s);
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
    WriteSection(s, img.data());
  } else {
    const uint8_t* src = (sec.reset_source & 0x80) ? RamImage(s) : DefaultImage(s);
    if (src != nullptr) WriteSection(s, src);
  }
  RefreshMirror(s);
}

void FmmInitParams(uint64_t mask) {
  for (uint8_t s = 0; s < kSectionCount; ++s)
    if (mask >> s & 1) FmmCheckAndLoad(s);
  for (uint8_t s = 0; s < kSectionCount; ++s) RefreshMirror(s);
}

void FmmApplySave(uint16_t id, const uint8_t* bytes, uint32_t code_on_length) {
  const uint8_t s = SectionOf(id);
  uint16_t offset = 0, size = 0;
  uint8_t* mirror = Mirror(s);
  if (mirror == nullptr || !LocateBlock(id, &offset, &size)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, code_on_length | 0x07);
    return;
  }
  bool length_repaired = false;
  {
    std::lock_guard<std::mutex> lk(W().mu);
    std::memcpy(mirror + offset, bytes, size);
    if (Be16(mirror + 2) != kSections[s].size) {
      PutBe16(mirror + 2, kSections[s].size);
      length_repaired = true;
    }
  }
  if (length_repaired) din3_0GeneralDefense(DIN3_NO_BLOCKING, code_on_length | 0x1E);
  W().files[s].dirty = 1;
  RestartSaveTimer();
}

void FmmSavePass() {
  Writer& w = W();
  uint64_t failed = 0;
  for (uint8_t s = 0; s < kSectionCount; ++s) {
    SectionFile& f = w.files[s];
    if (f.dirty != 1 || f.mirror == nullptr) continue;
    if (Be16(f.mirror + 2) != kSections[s].size) din3_0GeneralDefense(DIN3_BLOCKING, 0x4101051E);
    f.dirty = 0;
    // A section that could not be written stays dirty for the next pass.
    if (WriteSection(s, f.mirror)) {
      f.writes.fetch_add(1);
    } else {
      f.dirty = 1;
      failed |= 1ull << s;
    }
    if (s == HEE_PROFILE_SECTION && &gv_SimProfileSwitch != nullptr && gv_SimProfileSwitch != 0) {
      for (uint8_t k = 1; k <= 3; ++k) {
        if (g_profile_notify[k - 1].exchange(0) == 0) continue;
        void* m = fmm::NewMessage(12);
        if (m != nullptr) RtkParams(static_cast<RtkMessage*>(m))[0] = k;
        fmm::Send(RtkAddress(0, kPidSpi), MOBI_FMM_UPDATE_SIM_PROFILE_IND, m);
      }
    }
  }
  std::vector<SaveCompletion*> waiting;
  waiting.swap(w.waiters);
  for (SaveCompletion* c : waiting) c->Signal((failed >> c->section() & 1) == 0);
  if (w.restore_report) {
    w.restore_report = 0;
    din3_0GeneralDefense(DIN3_BLOCKING, 0x410105A8);
  }
}

void FmmCloseFiles() {
  Writer& w = W();
  for (uint8_t s = 0; s < kSectionCount; ++s) Unmap(w.files[s], kSections[s].size);
  if (w.dir_fd >= 0) close(w.dir_fd);
  w.dir_fd = -1;
}

void FmmForget() {
  FmmCloseFiles();
  Writer& w = W();
  for (SaveCompletion* c : w.waiters) c->Signal(false);
  w.waiters.clear();
  {
    std::lock_guard<std::mutex> lk(w.mu);
    for (auto& f : w.files) {
      f.dirty = 0;
      f.writes = 0;
      if (f.mirror != nullptr) std::memset(f.mirror, 0, 1);
    }
  }
  w.home = s_fmm_IdleState;
  w.restore_report = 0;
  w.unwritten = 0;
  g_started = false;
  g_takes_saves = false;
  for (uint8_t s = 0; s < kSectionCount; ++s)
    if (uint8_t* ram = RamImage(s)) std::memset(ram, 0, kSections[s].size);
  for (auto& flag : g_profile_notify) flag.store(0);
}

// ---- Message handlers ------------------------------------------------------

namespace fmm {

void* NewMessage(uint16_t bytes) {
  void* m = RtkGetMemory(bytes);
  if (m != nullptr) std::memset(RtkParams(static_cast<RtkMessage*>(m)), 0, bytes - sizeof(RtkMessage));
  return m;
}

void Send(RtkProcessAddress to, RtkMessageId id, void* m) {
  if (m != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, kPidFmm), to, id, m);
}

uint16_t IdParam(const RtkReceived* r) {
  const uint8_t* p = RtkParams(r->message);
  uint16_t id;
  std::memcpy(&id, p, 2);
  return id;
}

const RtkTransition* Unexpected(RtkReceived* r, uint8_t state) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x41016D00u + state);
  if (r->kind == kRtkReceivedMessage) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x416E0000u | r->message->op);
    // A library save that is not served frees its copy and its caller.
    if (r->message->op == MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ) FreeRamRequest(r->message);
  } else if (r->kind == kRtkReceivedTimer) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x416F0000u | RtkTimerMessage(r->timer_id()));
  } else {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x41017000u);
  }
  return nullptr;
}

const RtkTransition* Start(RtkReceived* r) {
  FmmOpenFiles();
  AddConsoleCommands();
  const uint8_t mode = RtkParams(r->message)[0];
  if (mode == 1) {
    W().home = s_fmm_TestIdleState;
    return s_fmm_TestIdleState;
  }
  if (mode != 0) din3_0GeneralDefense(DIN3_BLOCKING, kDefStart | mode);
  W().home = s_fmm_IdleState;
  return s_fmm_IdleState;
}

const RtkTransition* InitParams(RtkReceived* r) {
  const uint8_t* p = RtkParams(r->message);
  uint32_t hi, lo;
  std::memcpy(&hi, p, 4);
  std::memcpy(&lo, p + 4, 4);
  FmmInitParams(static_cast<uint64_t>(hi) << 32 | lo);
  void* m = NewMessage(16);
  if (m != nullptr) {
    std::memcpy(RtkParams(static_cast<RtkMessage*>(m)), &hi, 4);
    std::memcpy(RtkParams(static_cast<RtkMessage*>(m)) + 4, &lo, 4);
  }
  Send(RtkAddress(0, kPidEnv), MOBI_FMM_INIT_PARAM_CNF, m);
  return nullptr;
}

void RefuseRead(RtkReceived* r, uint16_t id, uint32_t code, uint8_t reason) {
  din3_0GeneralDefense(DIN3_BLOCKING, code);
  void* m = NewMessage(12);
  if (m != nullptr) {
    std::memcpy(RtkParams(static_cast<RtkMessage*>(m)), &id, 2);
    RtkParams(static_cast<RtkMessage*>(m))[2] = reason;
  }
  Send(r->message->tx, MOBI_FMM_READ_BLOCKNAME_ERR, m);
}

void AnswerRead(RtkReceived* r, uint16_t id, const uint8_t* from, uint16_t size) {
  void* m = NewMessage(252);
  if (m == nullptr) return;
  uint8_t* p = RtkParams(static_cast<RtkMessage*>(m));
  std::memcpy(p, &id, 2);
  std::memcpy(p + 4, from, size);
  Send(r->message->tx, MOBI_FMM_READ_BLOCKNAME_CNF, m);
}

const RtkTransition* ReadBlock(RtkReceived* r) {
  const uint16_t id = IdParam(r);
  const uint8_t s = SectionOf(id);
  uint16_t offset = 0, size = 0;
  if (BlockOf(id) == 0 && id != 0x0E00) return RefuseRead(r, id, 0x41011E01, 1), nullptr;
  if (s >= kSectionCount || !LocateBlock(id, &offset, &size) || Mirror(s) == nullptr)
    return RefuseRead(r, id, 0x41011E07, 3), nullptr;
  if (IsCiphered(s)) return RefuseRead(r, id, 0x41011E02, 2), nullptr;
  if (size > 240) return RefuseRead(r, id, 0x41011EA0, 3), nullptr;
  AnswerRead(r, id, Mirror(s) + offset, size);
  return nullptr;
}

const RtkTransition* SaveBlock(RtkReceived* r) {
  const uint16_t id = IdParam(r);
  const uint8_t* p = RtkParams(r->message);
  uint16_t offset = 0, size = 0;
  if (!LocateBlock(id, &offset, &size) || size > 240 || r->message->length < 12u + size) {
    din3_0GeneralDefense(DIN3_BLOCKING, 0x41010407);
    return nullptr;
  }
  FmmApplySave(id, p + 4, 0x41010400);
  if (p[2] == 1) {
    void* m = NewMessage(252);
    if (m != nullptr) std::memcpy(RtkParams(static_cast<RtkMessage*>(m)), &id, 2);
    Send(r->message->tx, MOBI_FMM_SAVE_BLOCKNAME_CNF, m);
  }
  return nullptr;
}

const RtkTransition* SaveRam(RtkReceived* r) {
  auto* req = reinterpret_cast<FmmSaveRamReq*>(r->message);
  if (req->completion != nullptr) W().waiters.push_back(req->completion);
  req->completion = nullptr;
  if (req->copy != nullptr) FmmApplySave(req->id, req->copy, 0x41013200);
  FreeRamRequest(r->message);
  return nullptr;
}

const RtkTransition* SaveTimer(RtkReceived*) {
  FmmSavePass();
  return W().home;
}

const RtkTransition* FreeSpace(RtkReceived* r) {
  struct statvfs st {};
  uint32_t half = 0;
  const int dir = plat::fs::Open(kFolder, O_RDONLY | O_DIRECTORY);
  if (dir >= 0 && fstatvfs(dir, &st) == 0)
    half = static_cast<uint32_t>(static_cast<uint32_t>(st.f_bsize) * static_cast<uint32_t>(st.f_bavail)) / 2;
  if (dir >= 0) close(dir);
  void* m = NewMessage(16);
  if (m != nullptr) {
    uint8_t* p = RtkParams(static_cast<RtkMessage*>(m));
    std::memcpy(p, &half, 4);
    p[4] = RtkParams(r->message)[0];
  }
  Send(r->message->tx, MOBI_FMM_FREE_SPACE_CNF, m);
  return nullptr;
}

const RtkTransition* UpdateSection(RtkReceived* r) {
  const uint16_t id = IdParam(r);
  const uint8_t s = SectionOf(id);
  if (uint8_t* ram = RamImage(s)) {
    ram[0] = Checksum8(ram, kSections[s].size);
    WriteSection(s, ram);
  }
  if (RtkParams(r->message)[2] == 1) {
    void* m = NewMessage(12);
    if (m != nullptr) std::memcpy(RtkParams(static_cast<RtkMessage*>(m)), &id, 2);
    Send(r->message->tx, MOBI_FMM_UPDATE_SECTION_CNF, m);
  }
  return nullptr;
}

const RtkTransition* ResetSet(RtkReceived*) {
  for (uint8_t s : {7, 15, 8, 12, 19, 20}) FmmResetSection(s);
  din3_0GeneralDefense(DIN3_BLOCKING, 0x410246A7);
  return nullptr;
}

const RtkTransition* SettingsRestore(RtkReceived*) {
  Writer& w = W();
  {
    std::lock_guard<std::mutex> lk(w.mu);
    if (const uint8_t* def = DefaultImage(HEE_HOTKEY_SECTION)) {
      std::memcpy(Mirror(HEE_HOTKEY_SECTION), def, kSections[HEE_HOTKEY_SECTION].size);
      w.files[HEE_HOTKEY_SECTION].dirty = 1;
    }
    if (const uint8_t* def = DefaultImage(HEE_MELODY_SECTION)) {
      uint8_t* m = Mirror(HEE_MELODY_SECTION);
      std::memcpy(m + 8, def + 8, 33);
      m[253] = def[253];
      m[255] = def[255];
      w.files[HEE_MELODY_SECTION].dirty = 1;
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
    w.files[HEE_SETTINGS_SECTION].dirty = 1;
  }
  w.restore_report = 1;
  RestartSaveTimer();
  return nullptr;
}

void EngineeringReset(uint8_t mode) {
  static const uint8_t kMode1[] = {9, 11, 15, 17, 25, 26, 27, 28, 29, 31, 30, 4, 19, 20, 21, 22};
  static const uint8_t kMode4[] = {4, 7, 8, 9, 24, 11, 15, 17, 25, 26, 27, 28, 29, 31, 30, 19, 20, 21, 22};
  switch (mode) {
    case 1:
      for (uint8_t s : kMode1) FmmResetSection(s);
      if (&tfs_DeleteMmsFiles != nullptr) tfs_DeleteMmsFiles();
      din3_0GeneralDefense(DIN3_BLOCKING, 0x410249A9);
      break;
    case 2:
      for (size_t i = 0; i < 12; ++i) FmmResetSection(kMode1[i]);
      din3_0GeneralDefense(DIN3_BLOCKING, 0x410249AE);
      break;
    case 3:
      for (size_t i = 12; i < 16; ++i) FmmResetSection(kMode1[i]);
      din3_0GeneralDefense(DIN3_BLOCKING, 0x410249AF);
      break;
    case 4:
      for (uint8_t s : kMode4) FmmResetSection(s);
      din3_0GeneralDefense(DIN3_BLOCKING, 0x410249B0);
      break;
    case 5:
      FmmResetSection(HEE_SIMLOCK_SECTION);
      din3_0GeneralDefense(DIN3_BLOCKING, 0x410249B0);
      din3_0GeneralDefense(DIN3_BLOCKING, 0x410249FF);
      break;
    default:
      din3_0GeneralDefense(DIN3_BLOCKING, 0x410249FF);
  }
}

const RtkTransition* E2pReset(RtkReceived* r) {
  EngineeringReset(RtkParams(r->message)[0]);
  return nullptr;
}

void PostE2pReset(uint8_t mode) {
  void* m = NewMessage(12);
  if (m != nullptr) RtkParams(static_cast<RtkMessage*>(m))[0] = mode;
  Send(RtkAddress(0, kPidFmm), MOBI_FMM_E2P_SECTION_RESET_IN_FLASH_IND, m);
}

const RtkTransition* E2pTimer(RtkReceived*) {
  if (sec1_GetLockFlags != nullptr && sec1_GetLockFlags() == 0x4000) {
    StartTimer(kFmmE2pResetTimer, 32);
    return nullptr;
  }
  const uint8_t mode = W().reset_mode;
  if (mode == 1 || mode == 2) PostE2pReset(mode);
  return nullptr;
}

const RtkTransition* SwitchOff(RtkReceived*) {
  Writer& w = W();
  bool ran = false;
  if (TimerLeft(kFmmSaveTimer) > 0) {
    StopTimer(kFmmSaveTimer);
    FmmSavePass();
    FmmCloseFiles();
    ran = true;
  }
  // Saves after the switch-off reach the RAM image only.
  g_takes_saves = false;
  for (SaveCompletion* c : w.waiters) c->Signal(false);
  w.waiters.clear();
  if (ran && w.home == s_fmm_TestIdleState) return s_fmm_CleanupState;
  Send(RtkAddress(0, kPidEnv), MOBI_FMM_SWITCH_OFF_CNF, NewMessage(8));
  return s_fmm_SwitchedOffState;
}

const RtkTransition* InitSpeech(RtkReceived* r) {
  Send(r->message->tx, MOBI_FMM_INIT_SPEECH_CNF, NewMessage(96));
  return nullptr;
}

const RtkTransition* ReplaceReco(RtkReceived*) {
  din3_0GeneralDefense(DIN3_BLOCKING, 0x41023302);
  return nullptr;
}

const RtkTransition* CleanSector(RtkReceived*) {
  std::printf("Warning %s called\n", "hfd1_6CleanUpSector");
  return nullptr;
}

const RtkTransition* StartReadOnly(RtkReceived* r) {
  Send(r->message->tx, MOBI_FMM_START_READ_ONLY_CNF, NewMessage(8));
  return s_fmm_ReadOnlyState;
}

const RtkTransition* EndReadOnly(RtkReceived*) {
  bool dirty = false;
  for (const auto& f : W().files) dirty = dirty || f.dirty;
  if (dirty && TimerLeft(kFmmSaveTimer) == 0) StartTimer(kFmmSaveTimer, kFmmSaveTicks);
  return s_fmm_IdleState;
}

const RtkTransition* Nothing(RtkReceived*) { return nullptr; }

const RtkTransition* UnexpectedInit(RtkReceived* r) { return Unexpected(r, 1); }
const RtkTransition* UnexpectedIdle(RtkReceived* r) { return Unexpected(r, 2); }
const RtkTransition* UnexpectedReadOnly(RtkReceived* r) { return Unexpected(r, 3); }
const RtkTransition* UnexpectedCleanup(RtkReceived* r) { return Unexpected(r, 4); }
const RtkTransition* UnexpectedTest(RtkReceived* r) { return Unexpected(r, 5); }
const RtkTransition* UnexpectedOff(RtkReceived* r) { return Unexpected(r, 9); }

void SetResetMode(uint8_t mode) { W().reset_mode = mode; }
void StartE2pTimer(uint32_t ticks) { StartTimer(kFmmE2pResetTimer, ticks); }
uint8_t Status(uint8_t s) {
  const uint8_t imei = W().imei_status.load();
  return s == HEE_IMEI_SECTION && imei != 0 ? imei : W().status[s].load();
}

}  // namespace fmm
}  // namespace eep

using namespace eep::fmm;

const RtkTransition s_fmm_InitState[] = {
    RtkRow(MOBI_FMM_INIT_START_MODE_IND, Start, kRtkFromHandler),
    RtkDefaultRow(UnexpectedInit, nullptr),
};

#define FMM_TAT_ROWS                                                              \
  RtkRow(MOBI_FMM_TAT_STATUS_SECTION_REQ, TatStatusSection, nullptr),             \
      RtkRow(MOBI_FMM_TAT_READ_REQ, TatRead, nullptr),                            \
      RtkRow(MOBI_FMM_TAT_SAVE_REQ, TatSave, nullptr),                            \
      RtkRow(MOBI_FMM_TAT_READ_BLOCKNAME_REQ, TatReadBlockName, nullptr),         \
      RtkRow(MOBI_FMM_TAT_SAVE_BLOCKNAME_REQ, TatSaveBlockName, nullptr),         \
      RtkRow(MOBI_FMM_TAT_CIPHERED_SECTION_REQ, TatCipheredSection, nullptr),     \
      RtkRow(MOBI_FMM_TAT_UPDATE_SECTION_REQ, TatUpdateSection, kRtkFromHandler), \
      RtkRow(MOBI_FMM_TAT_RESET_SECTION_REQ, TatResetSection, nullptr),           \
      RtkRow(MOBI_FMM_TAT_IMEI_PROGRAM_MODIFY_SECTION_REQ, ProductionModify, nullptr), \
      RtkRow(MOBI_FMM_TAT_IMEI_PROGRAM_READ_SECTION_REQ, ProductionRead, nullptr), \
      RtkRow(MOBI_FMM_TAT_IMEI_PROGRAM_RESET_SECTION_REQ, ProductionReset, nullptr)

const RtkTransition s_fmm_IdleState[] = {
    RtkRow(MOBI_FMM_INIT_PARAM_REQ, InitParams, nullptr),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_REQ, ReadBlock, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_REQ, SaveBlock, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ, SaveRam, nullptr),
    RtkRow(FMM_TIMER_SAVE_SECTIONS_IND, SaveTimer, kRtkFromHandler),
    RtkRow(MOBI_FMM_FREE_SPACE_REQ, FreeSpace, nullptr),
    RtkRow(MOBI_FMM_UPDATE_SECTION_REQ, UpdateSection, s_fmm_IdleState),
    RtkRow(MOBI_FMM_RESET_SECTION_IN_FLASH_IND, ResetSet, nullptr),
    RtkRow(MOBI_FMM_RESET_SAV_SECTION_IN_FLASH_IND, SettingsRestore, nullptr),
    RtkRow(MOBI_FMM_E2P_SECTION_RESET_IN_FLASH_IND, E2pReset, nullptr),
    RtkRow(FMM_TIMER_E2P_RESET_IND, E2pTimer, nullptr),
    RtkRow(MOBI_FMM_SWITCH_OFF_REQ, SwitchOff, kRtkFromHandler),
    RtkRow(MOBI_FMM_INIT_SPEECH_REQ, InitSpeech, nullptr),
    RtkRow(MOBI_FMM_REPLACE_RECO1_REQ, ReplaceReco, nullptr),
    RtkRow(MOBI_FMM_CLEAN_SECTOR_REQ, CleanSector, nullptr),
    RtkRow(MOBI_FMM_START_READ_ONLY_REQ, StartReadOnly, kRtkFromHandler),
    FMM_TAT_ROWS,
    RtkDefaultRow(UnexpectedIdle, nullptr),
};

const RtkTransition s_fmm_ReadOnlyState[] = {
    RtkRow(MOBI_FMM_READ_BLOCKNAME_REQ, ReadBlock, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_REQ, SaveBlock, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ, SaveRam, nullptr),
    RtkRow(MOBI_FMM_END_READ_ONLY_IND, EndReadOnly, kRtkFromHandler),
    RtkDefaultRow(UnexpectedReadOnly, nullptr),
};

const RtkTransition s_fmm_TestIdleState[] = {
    RtkRow(MOBI_FMM_INIT_PARAM_REQ, InitParams, nullptr),
    RtkRow(MOBI_FMM_FREE_SPACE_REQ, FreeSpace, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ, SaveRam, nullptr),
    RtkRow(FMM_TIMER_SAVE_SECTIONS_IND, SaveTimer, kRtkFromHandler),
    RtkRow(MOBI_FMM_E2P_SECTION_RESET_IN_FLASH_IND, E2pReset, nullptr),
    RtkRow(FMM_TIMER_E2P_RESET_IND, E2pTimer, nullptr),
    RtkRow(MOBI_FMM_SWITCH_OFF_REQ, SwitchOff, kRtkFromHandler),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_REQ, TatTestRead, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_REQ, SaveBlock, nullptr),
    FMM_TAT_ROWS,
    RtkDefaultRow(UnexpectedTest, nullptr),
};

const RtkTransition s_fmm_CleanupState[] = {
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_REQ, SaveBlock, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ, SaveRam, nullptr),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_REQ, ReadBlock, nullptr),
    RtkDefaultRow(UnexpectedCleanup, nullptr),
};

const RtkTransition s_fmm_SwitchedOffState[] = {
    RtkRow(MOBI_FMM_INIT_START_MODE_IND, Nothing, s_fmm_IdleState),
    RtkDefaultRow(UnexpectedOff, nullptr),
};

extern "C" {

void hfd_RequestSectionReset(void) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, eep::kPidFmm), RtkAddress(0, eep::kPidFmm),
                          MOBI_FMM_RESET_SECTION_IN_FLASH_IND, RtkGetMemory(8));
}

void hfd_RequestSettingsRestore(void) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, eep::kPidFmm), RtkAddress(0, eep::kPidFmm),
                          MOBI_FMM_RESET_SAV_SECTION_IN_FLASH_IND, RtkGetMemory(8));
}

void hfd_RequestE2pSectionReset(uint8_t mode) {
  SetResetMode(mode);
  if (mode == 1 || mode == 2) {
    if (sec1_GetLockFlags != nullptr && sec1_SetLockFlags != nullptr)
      sec1_SetLockFlags(static_cast<uint16_t>(sec1_GetLockFlags() & ~0x4000u));
    uint8_t lock[12];
    std::memcpy(lock, eep::DefaultImage(eep::HEE_SIMLOCK_SECTION) + 992, sizeof lock);
    hfd2_31SaveBlockNameInRamImage(0x080B, lock);
    StartE2pTimer(64);
    return;
  }
  PostE2pReset(mode);
}

uint8_t hfd_SectionStartStatus(uint8_t s) { return s < eep::kSectionCount ? Status(s) : 0; }

}  // extern "C"
