/*
 * Collects key events from three sources and passes them on as messages. A thread reads matrix
 * keys from the device one byte at a time, while the power and headset keys arrive through plain
 * calls. Each event goes into a ring of twelve slots and sets a kernel event for the task of DKBD,
 * whose process function takes one slot per call, checks that presses and releases alternate and
 * sends the result. A sequence that does not fit resets the layer. The shared state sits under
 * kernel mutex 0, and dkb_InitKeypad has to run first because it names the task to signal.
 */
#include "handset_app/hw/kbd/kbd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/acc/hacd.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/hw/irq_thread.h"
#include "handset_app/trace/trace.h"
#include "platform/board/clock.h"
#include "platform/board/dev_io.h"
#include "platform/devices/keypad_device.h"

namespace {

using plat::devices::KeypadDevice;

constexpr uint8_t kKeyMutex = 0;
constexpr uint8_t kKeyEventBit = 0;
constexpr int kThreadPriority = 92;
constexpr int kThreadSlot = 6;  // in the fatal-signal report

uint32_t AccessoryStatus() { return hacd_Status(); }
void NoHoldEnd() {}
// No entry is null, and dkb_InstallLinks skips null ones, so the links are called without a check.
constexpr DkbLinks kDefaultLinks = {gpio_IsLine30High, AccessoryStatus, NoHoldEnd};

std::mutex g_links_mu;
DkbLinks g_links = kDefaultLinks;

// Gives a copy, so a linked function runs with g_links_mu free and may itself install links.
DkbLinks Links() {
  std::lock_guard<std::mutex> lk(g_links_mu);
  return g_links;
}

// The layer's state; every field is read and written under kernel mutex 0
// (DKBD's own fields only in DKBD's task).
struct Layer {
  // Both indices name the slot last used and move on before the access. After a reset both are 0,
  // so the first key is stored in and read from slot 1, and slot 11 is followed by slot 0.
  DkbSlot slots[kDkbSlots];
  uint8_t write_index;
  uint8_t read_index;
  uint8_t flags;
  uint8_t sequence;
  // 1 while a matrix or headset key is down; power key events are not stored during that time.
  uint8_t key_held;
  // 1 while the power key is down. Matrix and headset events are then dropped, but key_held still
  // follows them.
  uint8_t suppressed;
  uint8_t power_code;
  uint8_t task;
};
Layer g_kb{};

HwIrqThread g_ist;
std::atomic<bool> g_started{false};  // the keypad's open and thread are started
std::atomic<int> g_fd{-1};

// Must be able to nest: StoreRaw and the key functions hold the mutex while the store function
// takes it again.
class KeyLock {
 public:
  KeyLock() { RtkSemConsume(kKeyMutex); }
  ~KeyLock() { RtkSemProduce(kKeyMutex); }
  KeyLock(const KeyLock&) = delete;
  KeyLock& operator=(const KeyLock&) = delete;
};

void StoreRaw(uint8_t byte) {
  KeyLock lock;
  bool released = byte & KeypadDevice::kReleaseBit;
  g_kb.key_held = released ? 0 : 1;
  if (g_kb.suppressed == 0) {
    dkb0_4StoreKeyInRolledBuffer(released ? kDkbReleased : kDkbPressed, byte & KeypadDevice::kCodeMask);
  }
}

// dkb0_0IST: one byte a readiness. The first failure of a run is reported;
// the thread then waits longer each time instead of raising a storm.
HwIrqThread::Handler KeypadHandler() {
  HwIrqThread::Handler h("dkb0_0IST", kThreadSlot, kThreadPriority);
  // Replaces the default, which includes POLLHUP: a hang-up is retried with back-off here instead
  // of ending the thread.
  h.gone = POLLNVAL;
  h.setup = [] {
    const int fd = g_fd.load();
    if (fd < 0) din3_0GeneralDefense(DIN3_BLOCKING, kDkbDefRead);  // nothing to read from
    return fd;
  };
  h.dispatch = [](int fd) {
    uint8_t byte = 0;
    const ssize_t n = plat_read(fd, &byte, 1);
    if (n < 0 && errno == EAGAIN) return HwIrqThread::Outcome::kIdle;  // nothing pending after all
    // A read of 0 bytes counts as a failure and is retried; only a bad handle ends the thread.
    if (n != 1) return n < 0 && errno == EBADF ? HwIrqThread::Outcome::kGone : HwIrqThread::Outcome::kFailed;
    StoreRaw(byte);
    return HwIrqThread::Outcome::kHandled;
  };
  h.failed = [](bool first, int) {
    if (first) din3_0GeneralDefense(DIN3_BLOCKING, kDkbDefRead);
  };
  return h;
}

void StartThread() {
  const auto started = g_ist.Start(KeypadHandler());
  if (started == HwIrqThread::Started::kNoPipe || started == HwIrqThread::Started::kNoThread) {
    din3_0GeneralDefense(DIN3_BLOCKING, kDkbDefThread);
  }
}

void Send(RtkMessageId id, uint8_t to_pid, const uint8_t* code) {
  void* block = RtkGetMemory(code ? 12 : 8);
  if (code) RtkParams(static_cast<RtkMessage*>(block))[0] = *code;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_DKBD), RtkAddress(0, to_pid), id, block);
}

// Searches the map for the code whose logical key is 16 and keeps the first match until the next
// dkb_InitKeypad. A failed search is not kept, so the next press searches again. The caller holds
// mutex 0. The value for "none", 255, lies above kDkbMaxCode, so HandleSlot refuses it as a bad
// code.
uint8_t PowerKeyCode() {
  if (g_kb.power_code != kDkbNoPowerKey) return g_kb.power_code;
  const uint8_t* map = hfd2_30ReadBlockNameInRamImage(kDkbKeyboardSection);
  if (map) {
    for (uint8_t code = 0; code <= kDkbMaxCode; ++code) {
      if (map[kDkbKeyboardMapOffset + code] == kDkbPowerLogicalKey) {
        g_kb.power_code = code;
        return code;
      }
    }
  }
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kDkbDefNoPowerKey);
  return kDkbNoPowerKey;
}

// Second half of the headset key: HandleSlot started the timer, and the key goes to HKBD only if
// the line does not read high when it expires.
void HandleTimer(RtkTimerId id) {
  if (id == DKBD_EARJACK_PRESS_TIMER) {
    if (dkb_Reco2LineHigh() != 1) {
      uint8_t code = kDkbEarjackCode;
      Send(HARI_DKBD_PH_KEY_PRESSED_IND, PID_HKBD, &code);
    }
  } else if (id == DKBD_EARJACK_RELEASE_TIMER) {
    if (dkb_Reco2LineHigh() != 1) Send(HARI_DKBD_PH_KEY_RELEASED_IND, PID_HKBD, nullptr);
  } else {
    din3_0GeneralDefense(DIN3_BLOCKING, kDkbDefTimer);
  }
}

void HandleSlot() {
  uint8_t state, code, sequence_before;
  bool error = false, bad_code = false;
  {
    KeyLock lock;
    g_kb.flags = static_cast<uint8_t>((g_kb.flags & ~kDkbFlagError) | kDkbFlagUndispatched);
    g_kb.read_index = static_cast<uint8_t>((g_kb.read_index + 1) % kDkbSlots);
    DkbSlot& slot = g_kb.slots[g_kb.read_index];
    state = slot.state;
    code = slot.code;
    // 101 is above kDkbMaxCode, so a slot read twice without a new store in between is refused as
    // a bad code.
    slot.code = kDkbCodeConsumed;
    sequence_before = g_kb.sequence;
    if (code > kDkbMaxCode) {
      error = bad_code = true;
    } else if (state == kDkbPressed) {
      // One key may be down at a time: press 5, then press 6 with no release between them, is an
      // error that resets the layer.
      if (g_kb.sequence == kDkbSeqDown) {
        error = true;
      } else {
        g_kb.sequence = kDkbSeqDown;
        g_kb.flags |= kDkbFlagKeyDown;
      }
    } else if (state == kDkbReleased) {
      if (g_kb.sequence == kDkbSeqIdle || g_kb.sequence == kDkbSeqUp || !(g_kb.flags & kDkbFlagKeyDown)) {
        error = true;
      } else {
        g_kb.sequence = kDkbSeqUp;
        g_kb.flags = static_cast<uint8_t>(g_kb.flags & ~kDkbFlagKeyDown);
      }
    } else {
      error = true;
    }
    if (error) g_kb.flags |= kDkbFlagError;
  }
  if (error) {
    dkb_DisableKeypad();
    {
      KeyLock lock;
      g_kb.flags = static_cast<uint8_t>(g_kb.flags & ~kDkbFlagUndispatched);
    }
    // The value from before this slot decides: if a key was down, HKBD gets its release, since the
    // reset below forgets that key.
    if (sequence_before == kDkbSeqDown) Send(HARI_DKBD_PH_KEY_RELEASED_IND, PID_HKBD, nullptr);
    dkb_InitKeypad();  // empties the buffer, the overflow flag with it
    if (bad_code) din3_0GeneralDefense(DIN3_NO_BLOCKING, kDkbDefBadCode);
    return;
  }
  uint32_t accessory = Links().accessory_status();
  bool dispatch;
  {
    KeyLock lock;
    // Read again under the mutex because a dkb_InitKeypad from elsewhere may have cleared the flag
    // since; the key is then not passed on.
    dispatch = g_kb.flags & kDkbFlagUndispatched;
  }
  if (gv_hen_LineTestFlag.load() == 1) {
    // The mask has bits 1, 2, 3, 8, 9, 10, 15, 16, 23 and 30 set. The shift stays in range because
    // codes above 30 were refused earlier. Releases are not reported.
    if (state == kDkbPressed && ((kDkbLineTestCodes >> code) & 1u)) {
      Send(DKBD_LINE_TEST_KEY_IND, PID_ENV, &code);
    }
  } else {
    bool sent = false;
    if (code == kDkbEarjackCode) {
      if (dispatch && (accessory & kHacdStatusHeadset)) {
        RtkTimerId t = state == kDkbPressed ? DKBD_EARJACK_PRESS_TIMER : DKBD_EARJACK_RELEASE_TIMER;
        // The headset key is not sent at once: HandleTimer looks at the line again 64 ticks later.
        // Press and release have separate timers, so a quick release does not replace a pending
        // press.
        RtkStartTimer(t, Rtk06_3DetermineTaskNumber(PID_DKBD), kDkbEarjackTicks, 1);
        sent = true;
      }
    } else if (dispatch) {
      if (state == kDkbPressed) Send(HARI_DKBD_PH_KEY_PRESSED_IND, PID_HKBD, &code);
      else Send(HARI_DKBD_PH_KEY_RELEASED_IND, PID_HKBD, nullptr);
      sent = true;
    }
    if (sent) {
      KeyLock lock;
      g_kb.flags = static_cast<uint8_t>(g_kb.flags & ~kDkbFlagUndispatched);
    }
    if (gv_ui_print_flag.load()) {
      tra1_3trace(PID_DKBD, "0_3 KeyCode %d Mode %d(%d)", code, state,
                  (accessory & kHacdStatusHeadset) ? 1 : 0);
    }
  }
  KeyLock lock;
  // Handling a slot frees room, so storing may resume.
  g_kb.flags = static_cast<uint8_t>(g_kb.flags & ~kDkbFlagOverflow);
}

}  // namespace

void dkb_InstallLinks(const DkbLinks& links) {
  std::lock_guard<std::mutex> lk(g_links_mu);
  if (links.reco2_line_high) g_links.reco2_line_high = links.reco2_line_high;
  if (links.accessory_status) g_links.accessory_status = links.accessory_status;
  if (links.end_power_key_hold) g_links.end_power_key_hold = links.end_power_key_hold;
}

void dkb_ResetLinks() {
  std::lock_guard<std::mutex> lk(g_links_mu);
  g_links = kDefaultLinks;
}

DkbSnapshot dkb_Snapshot() {
  KeyLock lock;
  DkbSnapshot s{};
  std::memcpy(s.slots, g_kb.slots, sizeof s.slots);
  s.write_index = g_kb.write_index;
  s.read_index = g_kb.read_index;
  s.flags = g_kb.flags;
  s.sequence = g_kb.sequence;
  s.key_held = g_kb.key_held;
  s.suppressed = g_kb.suppressed;
  s.power_code = g_kb.power_code;
  return s;
}

void dkb_StopKeypadThread() {
  g_started.store(false);
  // The thread is joined before the handle is closed, so it does not poll a closed handle.
  g_ist.Stop();
  int fd = g_fd.exchange(-1);
  if (fd >= 0) plat_close(fd);
}

extern "C" {

void dkb_InitKeypad(void) {
  KeyLock lock;
  g_kb.flags = static_cast<uint8_t>(
      g_kb.flags & ~(kDkbFlagOverflow | kDkbFlagUndispatched | kDkbFlagError | kDkbFlagKeyDown));
  g_kb.write_index = g_kb.read_index = 0;
  for (auto& s : g_kb.slots) s = {0, kDkbCodeUnwritten};
  g_kb.sequence = kDkbSeqIdle;
  g_kb.power_code = kDkbNoPowerKey;
  g_kb.suppressed = 0;
  g_kb.key_held = 0;
  // Set before the thread starts, since the first stored key signals this task.
  g_kb.task = Rtk06_3DetermineTaskNumber(PID_DKBD);
  const bool first = !g_started.exchange(true);
  if (first) {
    int fd = plat_open(KeypadDevice::kNode, O_RDONLY | O_CLOEXEC);
    if (fd < 0) din3_0GeneralDefense(DIN3_BLOCKING, kDkbDefOpen);
    g_fd.store(fd);
    StartThread();
  }
  int fd = g_fd.load();
  // Repeated on every call, not just the first, because the error path in HandleSlot stops the
  // scan before it comes here.
  if (fd >= 0) plat_ioctl(fd, KeypadDevice::kStartScan, 0);
}

void dkb_DisableKeypad(void) {
  int fd = g_fd.load();
  if (fd >= 0) plat_ioctl(fd, KeypadDevice::kStopScan, 0);
}

void dkb0_4StoreKeyInRolledBuffer(uint8_t state, uint8_t code) {
  KeyLock lock;  // recursive: callers already hold it
  if (g_kb.flags & kDkbFlagOverflow) return;
  g_kb.write_index = static_cast<uint8_t>((g_kb.write_index + 1) % kDkbSlots);
  g_kb.slots[g_kb.write_index] = {state, code};
  // The writer has caught up with the reader. With the reader at 0, eleven stores fill slots 1 to
  // 11 and the twelfth lands in slot 0 and sets the flag; later keys are dropped until a slot is
  // handled.
  if (g_kb.write_index == g_kb.read_index) g_kb.flags |= kDkbFlagOverflow;
  RtkSetEvent(g_kb.task, kKeyEventBit);
}

void dkb_OnKeyPressed(void) {
  KeyLock lock;
  uint8_t code = PowerKeyCode();
  g_kb.suppressed = 1;
  if (g_kb.key_held == 0) dkb0_4StoreKeyInRolledBuffer(kDkbPressed, code);
}

void dkb_OnKeyReleased(void) {
  bool hold;
  {
    KeyLock lock;
    g_kb.suppressed = 0;
    // Uses the code that the press looked up and does not search again.
    if (g_kb.key_held == 0) dkb0_4StoreKeyInRolledBuffer(kDkbReleased, g_kb.power_code);
    hold = gv_hen_PowerKeyHoldFlag.exchange(0) != 0;
  }
  // Called after the mutex is released, and once per hold because the exchange has cleared the
  // flag.
  if (hold) Links().end_power_key_hold();
}

void dkb_EarjackKeyPressed(void) {
  KeyLock lock;
  g_kb.key_held = 1;
  if (g_kb.suppressed == 0) dkb0_4StoreKeyInRolledBuffer(kDkbPressed, kDkbEarjackCode);
}

void dkb_EarjackKeyReleased(void) {
  KeyLock lock;
  g_kb.key_held = 0;
  if (g_kb.suppressed == 0) dkb0_4StoreKeyInRolledBuffer(kDkbReleased, kDkbEarjackCode);
}

int dkb_Reco2LineHigh(void) { return Links().reco2_line_high() != 0 ? 1 : 0; }

// Whatever is not a timer counts as a key event.
int dkb0_3TreatKeyEvent(RtkReceived* received) {
  if (received->kind == kRtkReceivedTimer) HandleTimer(received->timer_id());
  else HandleSlot();
  return 0;
}

}  // extern "C"
