// chimora: the ringtone driver. /dev/chimora takes a whole ringtone file;
// the parser thread turns it into voice commands for the DSP's area-4 ring
// and follows the DSP's events 28 to 31.
#include <atomic>
#include <cerrno>
#include <cstring>

#include "chimora/chimora_ioctl.h"
#include "chimora/parser/chimora_parser.h"
#include "kvd/dspcmds/dspcmds.h"
#include "kvd/halaudio/halaudio_board.h"
#include "platform/dsp/poly_ring.h"
#include "platform/dsp/sim_dsp.h"
#include "platform/kernel/kapi.h"

namespace chimora {
namespace {

namespace sim = plat::dsp;

// Name of the character device, of the parser thread and the prefix of its log lines.
constexpr const char* kChimoraName = "chimora";
constexpr int kSynRate = 22050;
// Upper bound on the blocks startPlay renders before the DSP is told to start; it stops sooner if
// the queue fills or the parser has no more.
constexpr int kPrefillBlocks = 100;
constexpr uint16_t kCommandPending = 0x1000;
// How long a cancel waits for the DSP's event 31.
constexpr long kCancelWait = 2 * HZ;

// The driver state record: the exported integers (sysctl ids 2 to 12).
enum Field { kState, kFilesize, kFileofs, kBlksamp, kSynrate, kOutmode, kPlayEvtDone, kSwFifoEmpty,
             kDonePlayEvt, kCancelPlayEvt, kUnknownEvt, kFields };
// Plain ints, because the sysctl table needs their addresses; the driver reaches them through Get,
// Set and Count, which are atomic, so the interrupt callback and unlocked readers see whole
// values.
int gState[kFields];

int Get(Field f) { return __atomic_load_n(&gState[f], __ATOMIC_ACQUIRE); }
void Set(Field f, int v) { __atomic_store_n(&gState[f], v, __ATOMIC_RELEASE); }
void Count(Field f) { __atomic_fetch_add(&gState[f], 1, __ATOMIC_ACQ_REL); }

// Held by every device call and by the parser thread while it works, so
// rendering, the file buffer and the sizes are never touched at once.
DECLARE_MUTEX(gDevLock);
// One play, loop or cancel command in flight.
DECLARE_MUTEX(gCmdLock);
// Holds kFilesize bytes from vmalloc, allocated by the first write of a file and released by
// FreeFile. The first kFileofs bytes are valid.
uint8_t* gFileBuf = nullptr;
// 1 while a play started by closing the device, not by an ioctl, is running; the next write then
// cancels it before storing new data.
int catActive = 0;

// The command for the parser thread: -1 none, 1 cancel, 2 play, 3 loop. Play and loop have the
// same numbers as the states they lead to.
std::atomic<int> lastcmd{-1};
// Events for the parser thread: one pending bit per kind, so none is lost.
constexpr unsigned kPendConsumed = 1U << 0;
constexpr unsigned kPendEmpty = 1U << 1;
constexpr unsigned kPendDone = 1U << 2;
constexpr unsigned kPendCommand = 1U << 3;
// Pending bits are ORed in by the DSP callback and wakeThread, and the parser thread takes them
// all with one exchange.
std::atomic<unsigned> gDspPolyEvent{0};
// Raised by the DSP's cancel event and consumed by cancelPlay. It is separate from the pending
// bits because the parser thread may itself be the one waiting for it.
std::atomic<int> gDspPolyCancel{0};
// Raised by unblockIoctl when a command has been carried out, and lowered by the wakeThread call
// that waited for it.
std::atomic<int> gDspPolyIoctlAck{0};
DECLARE_WAIT_QUEUE_HEAD(gDspPolyEventQ);
DECLARE_WAIT_QUEUE_HEAD(gDspPolyCancelQ);
DECLARE_WAIT_QUEUE_HEAD(gDspPolyIoctlAckQ);
DECLARE_COMPLETION(gParserThreadExited);
DECLARE_COMPLETION(gParserThreadStarted);  // given once SIGTERM can reach the thread
pid_t gParserThreadPid = -1;
struct ctl_table_header* gSysCtlHeader = nullptr;
void* audio = nullptr;

// Filter loaded at module start. Rows are in the ioctl record's order; SetCoeffs reverses the
// words on the way to shared memory.
constexpr int16_t polyDacFilterCoeffs[5][6] = {
    {0x169C, 0x6278, 0x2F3A, 0x169D, 0x6114, 0},
    {0x1193, 0x6A5F, 0x2EAB, 0x1193, 0x63CF, 0},
    {0x0986, 0x7653, 0x2E29, 0x0986, 0x6877, 0},
    {0x0171, 0x01BF, 0x2B95, 0x0171, 0x6FC9, 0},
    {0x2000, 0x7000, 0x0000, 0x1800, 0x0000, 0},
};

// Writes each section with its words in reverse: section k starts 10 * k bytes into the filter
// area, and the last filter word of the row goes first. Section 1, for example, begins at byte 10.
// The row's spare sixth word is not written.
void SetCoeffs(const int16_t rows[5][6]) {
  void* base = SHAREDMEM_GetSharedMemPtr(0);
  for (unsigned k = 0; k < sim::kPolyFilterSections; ++k)
    for (unsigned j = 0; j < sim::kPolyFilterWords; ++j)
      sim::ShmPut16(base, sim::kPolyFilter + 10 * k + 2 * j,
                    static_cast<uint16_t>(rows[k][sim::kPolyFilterWords - 1 - j]));
}

// Undoes SetCoeffs' reversal, so a record read by ioctl can be handed back unchanged.
void GetCoeffs(int16_t rows[5][6]) {
  const void* base = SHAREDMEM_GetSharedMemPtr(0);
  for (unsigned k = 0; k < sim::kPolyFilterSections; ++k) {
    for (unsigned j = 0; j < sim::kPolyFilterWords; ++j)
      rows[k][sim::kPolyFilterWords - 1 - j] =
          static_cast<int16_t>(sim::ShmGet16(base, sim::kPolyFilter + 10 * k + 2 * j));
    // The spare word has no place in shared memory, so it is reported as zero.
    rows[k][5] = 0;
  }
}

// Leaves the sizes alone; callers that drop the file must also clear kFileofs, or a later write
// would see an offset with no buffer behind it. vfree accepts a null pointer.
void FreeFile() {
  vfree(gFileBuf);
  gFileBuf = nullptr;
}

// ---- under gDevLock ----------------------------------------------------------

void unblockIoctl() {
  // The command is cleared before the acknowledgement: once the waiter is released, the next
  // caller may store its own command, which a later clear would wipe out.
  lastcmd.store(-1);
  gDspPolyIoctlAck.store(1);
  wake_up_interruptible(&gDspPolyIoctlAckQ);
}

// Drops the play and the file. The parser was given the file buffer, so it is closed before the
// buffer is freed. With kFilesize back at 0, the next write without a size ioctl allocates the
// default.
void chimora_cleanup() {
  Set(kState, kStateIdle);
  Chimora_Parser_Close();
  FreeFile();
  Set(kFilesize, 0);
  Set(kFileofs, 0);
  catActive = 0;
}

// True while a play is wanted and the queue has more than kRenderFreeWords free. The state is read
// again on each call, so callers must set it to playing or looping before startPlay, or nothing is
// pre-rendered.
bool Rendering() {
  const int s = Get(kState);
  return (s == kStatePlaying || s == kStateLooping) && Chimora_QueueFree() > kRenderFreeWords;
}

// Starts the stored file from its beginning, for a first play and for each loop round alike. The
// caller holds gDevLock and has already set the state.
void startPlay() {
  // With nothing written there is nothing to play, so the state falls back to idle. kFilesize is
  // kept, so a later write allocates that same size.
  if (Get(kFileofs) == 0 || gFileBuf == nullptr) {
    Set(kState, kStateIdle);
    FreeFile();
    Set(kFileofs, 0);
    return;
  }
  // Records left from an earlier play must go before new ones are rendered.
  Chimora_QueueReset();
  // The parser reads the bytes written, never the buffer's unwritten tail.
  Chimora_Parser_Init(gFileBuf, static_cast<uint32_t>(Get(kFileofs)), static_cast<uint16_t>(Get(kSynrate)),
                      static_cast<uint16_t>(Get(kBlksamp)));
  // Blocks are queued ahead of the start command, so the DSP finds data waiting when it begins.
  if (Chimora_Parser_Active()) {
    for (int i = 0; i < kPrefillBlocks && Rendering(); ++i)
      if (Chimora_Parser_Run(0) == 0) break;
  } else {
    // Nothing to render: the end record lets the DSP report the end.
    Chimora_QueueRecord(nullptr, 0);
  }
  // The output mode and block size are sampled here, so changing them by ioctl or sysctl reaches
  // the DSP with the next start.
  sharedDspQueueCmd(sim::kCmdPolyStart, static_cast<uint16_t>(Get(kBlksamp)), static_cast<uint16_t>(Get(kOutmode)));
}

// Tops up the queue after the DSP has taken data, until it is full enough, the parser returns 0 or
// the state is no longer a playing one.
void chimora_continue() {
  while (Rendering())
    if (Chimora_Parser_Run(0) == 0) break;
}

// Stops the DSP, waits for its confirmation and then frees everything. It sleeps with gDevLock
// held; that works because the DSP callback, which raises the flag, does not take the lock.
void cancelPlay() {
  Set(kState, kStateStopping);
  sharedDspQueueCmd(sim::kCmdPolyCancel, 0, 0);
  if (gDspPolyCancel.load() == 0) {
    // A positive result means the event came, 0 means the two seconds ran out, and a negative one
    // means a signal. The clean-up below follows in all three cases.
    long rc = wait_event_interruptible_timeout(gDspPolyCancelQ, gDspPolyCancel.load() != 0, kCancelWait);
    if (rc > 0) gDspPolyCancel.store(0);
    if (rc == 0) printk(KERN_WARNING "%s: no cancel event from the DSP\n", "cancelPlay");
  } else {
    gDspPolyCancel.store(0);
  }
  // The file is released only after the wait, and the waiting caller is let go only after the
  // clean-up, so it finds the driver idle.
  chimora_cleanup();
  unblockIoctl();
}

void processCmd() {
  // A value of -1 matches neither branch, so a wake-up without a command does nothing.
  const int cmd = lastcmd.load();
  if (cmd == 1) {
    Set(kState, kStateStopping);
    cancelPlay();
  } else if (cmd == kStatePlaying || cmd == kStateLooping) {
    // The command number is stored directly as the state: 2 is playing, 3 is looping. It has to
    // precede startPlay, whose pre-fill tests the state.
    Set(kState, cmd);
    startPlay();
    unblockIoctl();
  }
}

// ---- the parser thread --------------------------------------------------------

int parsePolyData(void*) {
  daemonize("%s", kChimoraName);
  allow_signal(SIGTERM);
  complete(&gParserThreadStarted);
  for (;;) {
    // A non-zero result means a signal arrived; chimora_exit's SIGTERM ends the loop this way.
    if (wait_event_interruptible(gDspPolyEventQ, gDspPolyEvent.load() != 0) != 0) break;
    // Takes all pending bits at once. A bit raised after this exchange stays set, so the next wait
    // returns immediately.
    const unsigned ev = gDspPolyEvent.exchange(0);
    down(&gDevLock);
    // The command goes first and the later steps look at the state it leaves. If a cancel and a
    // done event arrive together, the cancel sets the state to idle and the done event is then
    // ignored.
    if (ev & kPendCommand) processCmd();
    if (ev & (kPendConsumed | kPendEmpty)) chimora_continue();
    if (ev & kPendDone) {
      const int s = Get(kState);
      if (s == kStateLooping)
        startPlay();  // the same file again, from its start
      else if (s != kStateIdle)
        chimora_cleanup();
    }
    up(&gDevLock);
  }
  // Signals the completion and ends the thread in one call, so chimora_exit can let the module go
  // without the thread still running its code.
  complete_and_exit(&gParserThreadExited, 0);
}

// The DSP's event, from kvd's interrupt handler.
void chimora_wake(const SHAREDMEM_STATUS* entry) {
  // Runs in interrupt context, so it must not sleep: it takes no semaphore, only counts, sets
  // flags and wakes the threads that do the work.
  unsigned bit = 0;
  switch (entry->status) {
    case sim::kStatusPolyConsumed:
      Count(kPlayEvtDone);
      bit = kPendConsumed;
      break;
    case sim::kStatusPolyEmpty:
      Count(kSwFifoEmpty);
      bit = kPendEmpty;
      break;
    case sim::kStatusPolyDone:
      Count(kDonePlayEvt);
      bit = kPendDone;
      break;
    case sim::kStatusPolyCancelled:
      Count(kCancelPlayEvt);
      // Wakes cancelPlay directly, without a pending bit, since that function may be running on
      // the parser thread.
      gDspPolyCancel.store(1);
      wake_up_interruptible(&gDspPolyCancelQ);
      return;
    default:
      Count(kUnknownEvt);
      return;
  }
  // The bit is set before the wake-up, because the woken thread tests it and would otherwise go
  // back to sleep.
  gDspPolyEvent.fetch_or(bit);
  wake_up_interruptible(&gDspPolyEventQ);
}

// Hands a command to the parser thread and waits for its acknowledgement. The caller must not hold
// gDevLock, which the thread needs to carry the command out. gCmdLock is kept throughout, so a
// second command cannot overwrite lastcmd.
int wakeThread(int cmd) {
  down(&gCmdLock);
  // Stored before the pending bit, so the thread cannot see the bit and read an older command.
  lastcmd.store(cmd);
  gDspPolyEvent.fetch_or(kPendCommand);
  wake_up_interruptible(&gDspPolyEventQ);
  int rc = 0;
  if (gDspPolyIoctlAck.load() == 0)
    rc = wait_event_interruptible(gDspPolyIoctlAckQ, gDspPolyIoctlAck.load() != 0);
  if (rc == 0) gDspPolyIoctlAck.store(0);
  up(&gCmdLock);
  return rc;
}

// ---- file operations -----------------------------------------------------------

int chimora_open(struct inode*, struct file*) { return 0; }

int chimora_release(struct inode*, struct file*) {
  down(&gDevLock);
  // Lets a plain copy to the device play: bytes written while idle start playing on close. After a
  // play ioctl the state is no longer idle, so closing does not start the file again.
  if (Get(kFileofs) != 0 && Get(kState) == kStateIdle) {
    Set(kState, kStatePlaying);
    catActive = 1;
    startPlay();
  }
  up(&gDevLock);
  return 0;
}

// Appends to the file being collected; the position is kFileofs, not the file's own offset, so it
// carries over between opens until the file is dropped.
ssize_t chimora_write(struct file*, const char __user* buf, size_t count, loff_t*) {
  down(&gDevLock);
  ssize_t rc = 0;
  // Must come before the offset is read: the cancel clears the offset and the size, so this data
  // begins a new file.
  if (catActive) cancelPlay();
  const auto ofs = static_cast<uint32_t>(Get(kFileofs));
  if (ofs == 0 && gFileBuf == nullptr) {
    if (Get(kFilesize) == 0) Set(kFilesize, static_cast<int>(kDefaultFileSize));
    const auto size = static_cast<uint32_t>(Get(kFilesize));
    gFileBuf = static_cast<uint8_t*>(vmalloc(size));
    if (gFileBuf == nullptr) {
      printk("%s: failed to vmalloc %u bytes\n", "chimora_write", size);
      rc = -ENOMEM;
    }
  }
  // Read again because the branch above may have just set the default.
  const auto size = static_cast<uint32_t>(Get(kFilesize));
  if (rc == 0 && Get(kState) == kStateStopping) {
    printk("%s: writing data while shutting down, ignored\n", "chimora_write");
    rc = -EBUSY;
  } else if (rc == 0 && (count > size || ofs > size - count)) {
    // Testing count first keeps size - count from wrapping. With size 131072, offset 131000 and
    // count 100, the limit is 130972, so the write is refused whole.
    printk("%s: too much data for allocated buffer\n", "chimora_write");
    rc = -EFBIG;
  } else if (rc == 0 && copy_from_user(gFileBuf + ofs, buf, count) != 0) {
    printk("%s: failed to copy user to kernel space\n", "chimora_write");
    rc = -EFAULT;
  } else if (rc == 0) {
    // The offset moves only after a full copy, so a failed write does not add to the file.
    Set(kFileofs, static_cast<int>(ofs + count));
    rc = static_cast<ssize_t>(count);
  }
  up(&gDevLock);
  return rc;
}

int chimora_ioctl(struct inode*, struct file*, unsigned int cmd, unsigned long arg) {
  void __user* user = reinterpret_cast<void __user*>(arg);
  switch (cmd) {
    case kIoctlSetFilesize: {
      down(&gDevLock);
      int rc = 0;
      const int state = Get(kState);
      if (state != kStateIdle) {
        printk("CHIMORA_IOCTL_SET_FILESIZE ERROR: Chimora not idle state=%d\n", state);
        rc = -EINVAL;
      } else {
        // The old buffer was allocated for the old size, so it goes first. This happens before the
        // new value is checked: a rejected size also discards the bytes written so far.
        FreeFile();
        Set(kFileofs, 0);
        uint32_t size = 0;
        if (copy_from_user(&size, user, sizeof size) != 0) {
          Set(kFilesize, 0);
          rc = -EFAULT;
        } else if (size > kMaxFileSize) {
          printk("%s: file size %u above %u\n", "chimora_ioctl", size, kMaxFileSize);
          Set(kFilesize, 0);
          rc = -EFBIG;
        } else {
          // Zero is accepted and makes the next write use the default size.
          Set(kFilesize, static_cast<int>(size));
        }
      }
      up(&gDevLock);
      return rc;
    }
    case kIoctlSetOutmode: {
      uint32_t mode = 0;
      if (copy_from_user(&mode, user, sizeof mode) != 0) return -EFAULT;
      if (mode > 1) {
        printk("%s: OutMode value is invalid %u\n", "chimora_ioctl", mode);
        return -EINVAL;
      }
      Set(kOutmode, static_cast<int>(mode));
      return 0;
    }
    case kIoctlPlay:
      wakeThread(kStatePlaying);
      return 0;
    case kIoctlPlayLoop:
      wakeThread(kStateLooping);
      return 0;
    case kIoctlCancel:
      // 1 is the cancel command processCmd looks for.
      wakeThread(1);
      return 0;
    case kIoctlGetState: {
      const auto state = static_cast<uint32_t>(Get(kState));
      return copy_to_user(user, &state, sizeof state) != 0 ? -EFAULT : 0;
    }
    case kIoctlGetFilter: {
      PolyDacFilterCoeffs rec{};
      // The coefficients are gathered under the lock and copied to the user after it is released,
      // so a slow user page does not hold up the parser thread.
      down(&gDevLock);
      GetCoeffs(rec.row);
      up(&gDevLock);
      return copy_to_user(user, &rec, sizeof rec) != 0 ? -EFAULT : 0;
    }
    case kIoctlSetFilter: {
      PolyDacFilterCoeffs rec{};
      if (copy_from_user(&rec, user, sizeof rec) != 0) return -EFAULT;
      down(&gDevLock);
      SetCoeffs(rec.row);
      up(&gDevLock);
      return 0;
    }
    // Gets the same answer as an unknown command, but without the log line.
    case 0x5401:
      return -ENOTTY;
    default:
      printk("%s: Unrecognized ioctl: '0x%x'\n", "chimora_ioctl", cmd);
      return -ENOTTY;
  }
}

const struct file_operations chimora_fops = {
    .read = nullptr,
    .write = chimora_write,
    .poll = nullptr,
    .ioctl = chimora_ioctl,
    .mmap = nullptr,
    .open = chimora_open,
    .release = chimora_release,
};

// ---- /proc/sys/chimora ---------------------------------------------------------

// The standard integer handler on a copy, so the field is read and stored
// whole while the driver's threads use it.
int chimora_dointvec(ctl_table* ctl, int write, struct file* filp, void __user* buffer, size_t* lenp, loff_t* ppos) {
  int* field = static_cast<int*>(ctl->data);
  int v = __atomic_load_n(field, __ATOMIC_ACQUIRE);
  ctl_table copy = *ctl;
  copy.data = &v;
  const int rc = proc_dointvec(&copy, write, filp, buffer, lenp, ppos);
  // Stored only when the handler accepted the written text; a bad value leaves the field as it
  // was.
  if (write && rc == 0) __atomic_store_n(field, v, __ATOMIC_RELEASE);
  return rc;
}

// The sizes are read-only: the write bounds rest on them.
ctl_table gSysCtlPoly[] = {
    {2, "filesize", &gState[kFilesize], sizeof(int), 0444, nullptr, chimora_dointvec},
    {3, "synrate", &gState[kSynrate], sizeof(int), 0644, nullptr, chimora_dointvec},
    {4, "blksamp", &gState[kBlksamp], sizeof(int), 0644, nullptr, chimora_dointvec},
    {5, "outmode", &gState[kOutmode], sizeof(int), 0644, nullptr, chimora_dointvec},
    {6, "playEvtDone", &gState[kPlayEvtDone], sizeof(int), 0644, nullptr, chimora_dointvec},
    {7, "swfifoempty", &gState[kSwFifoEmpty], sizeof(int), 0644, nullptr, chimora_dointvec},
    {8, "donePlayEvt", &gState[kDonePlayEvt], sizeof(int), 0644, nullptr, chimora_dointvec},
    {9, "cancelPlayEvt", &gState[kCancelPlayEvt], sizeof(int), 0644, nullptr, chimora_dointvec},
    {10, "unknownevt", &gState[kUnknownEvt], sizeof(int), 0644, nullptr, chimora_dointvec},
    {11, "state", &gState[kState], sizeof(int), 0644, nullptr, chimora_dointvec},
    {12, "fileofs", &gState[kFileofs], sizeof(int), 0444, nullptr, chimora_dointvec},
    {},
};
// The directory entry above the table; the empty record ends the list.
ctl_table gSysCtl[] = {
    {107, "chimora", nullptr, 0, 0555, gSysCtlPoly, nullptr},
    {},
};

// ---- module ----------------------------------------------------------------------

int __init chimora_init() {
  printk(KERN_INFO "[chimora] Chimora Driver: 1.00 (%s %s)\n", __DATE__, __TIME__);
  // The one step whose failure refuses the module; nothing else has been set up yet, so there is
  // nothing to undo.
  int rc = register_chrdev(kChimoraMajor, kChimoraName, &chimora_fops);
  if (rc < 0) {
    printk("%s register_chrdev failed for major %d\n", "chimora_init", kChimoraMajor);
    return rc;
  }
  std::memset(gState, 0, sizeof gState);
  gFileBuf = nullptr;
  catActive = 0;
  lastcmd.store(-1);
  gDspPolyEvent.store(0);
  gDspPolyCancel.store(0);
  gDspPolyIoctlAck.store(0);
  Set(kSynrate, kSynRate);
  gSysCtlHeader = register_sysctl_table(gSysCtl, 0);
  SetCoeffs(polyDacFilterCoeffs);
  audio = SHAREDMEM_GetSharedMemPtr(static_cast<int>(sim::kHifiArea));
  Chimora_QueueReset();
  // Ten milliseconds of samples plus a tenth: 22050 * 10 / 1000 gives 220, and 220 + 22 makes a
  // block of 242.
  const unsigned base = static_cast<unsigned>(Get(kSynrate)) * 10U / 1000U;
  Set(kBlksamp, static_cast<int>(base + base / 10U));
  Set(kOutmode, kvd::halAudio_widebandCheck() != 0 ? 1 : 0);
  // Registered after the state, flags and queue are reset, so an early event is not wiped by the
  // set-up.
  dsp_register_poly_callback(chimora_wake);
  // Both completions must be ready before the thread starts, since it signals one of them almost
  // at once.
  init_completion(&gParserThreadExited);
  init_completion(&gParserThreadStarted);
  gParserThreadPid = kernel_thread(parsePolyData, nullptr, CLONE_KERNEL);
  // A SIGTERM sent before the thread allows it would be lost, and the exit
  // would wait for ever.
  if (gParserThreadPid > 0) wait_for_completion(&gParserThreadStarted);
  return 0;
}

// Takes things down so that nothing can call in: playback, sysctl entries, DSP callback and device
// go first, the thread last.
void __exit chimora_exit() {
  sharedDspQueueCmd(sim::kCmdPolyCancel, 0, 0);
  down(&gDevLock);
  chimora_cleanup();
  up(&gDevLock);
  if (gSysCtlHeader != nullptr) unregister_sysctl_table(gSysCtlHeader);
  gSysCtlHeader = nullptr;
  dsp_register_poly_callback(nullptr);
  unregister_chrdev(kChimoraMajor, kChimoraName);
  // Waits only if the signal was delivered; with no thread to receive it, the completion would
  // never be given.
  if (gParserThreadPid > 0 && kill_proc(gParserThreadPid, SIGTERM, 1) == 0) wait_for_completion(&gParserThreadExited);
  gParserThreadPid = -1;
}

}  // namespace
}  // namespace chimora

module_init(chimora::chimora_init);
module_exit(chimora::chimora_exit);
MODULE_LICENSE("Proprietary");
MODULE_DESCRIPTION("Polyphonic RingTone Driver");
