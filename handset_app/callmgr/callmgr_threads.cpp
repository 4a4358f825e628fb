// tPhone, tPParse and StringDialTask: their dispatch tables, start and
// loops; Init with the label files.
#include <pthread.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/ids/message_ids.h"
#include "platform/board/clock.h"
#include "platform/ipc/ipc.h"
#include "platform/os/os.h"

// Code of the key now held down, or -1 for none. CallMgr_KeyEvent changes it under the
// call-manager lock and uses it to pair a key-down with its key-up.
int CallMgr_LastKey = -1;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr key_t kDialQueueKey = 0x3000;
constexpr long kDialMsgType = 32;
// The end of a dial string: its kind where a text's length is.
constexpr long kDialEndMsgType = 33;
constexpr uint32_t kMtLogoff = 15;
constexpr uint32_t kStLogoff = 105;
constexpr uint32_t kMtLogon = 26;
constexpr uint32_t kMtScreen = 29;
constexpr uint32_t kStScreenMode = 93;
constexpr uint32_t kStLogonSameUser = 107;
constexpr uint32_t kStLogonNewUser = 108;
constexpr uint32_t kStLogon = 109;
constexpr int kKeyCodeStar = 10;
constexpr int kKeyCodeHash = 11;

// The dial-string message: a type, 20 unused bytes, the text, its length.
constexpr int kDialTextAt = 20;
// The text has bytes 20 to 63, 44 in all, and the 32-bit length follows at 64 to 67, which gives
// the 68 data bytes.
constexpr int kDialLengthAt = 64;
constexpr int kDialDataBytes = 68;
// Layout of a System V message: the long type must come first, and the size passed to send and
// receive leaves it out. That is why the calls pass kDialDataBytes and not the size of the struct.
struct DialStringMsg {
  long mtype;
  uint8_t data[kDialDataBytes];
};

// Set once Init has reset the state: tPParse parses no frame before, so
// that what the switch sends right after registration is not reset away.
std::mutex g_init_mu;
std::condition_variable g_init_cv;
bool g_init_done = false;

// The flag changes under the mutex, so a waiter that has just tested it cannot miss the wake-up.
void MarkInitDone() {
  std::lock_guard<std::mutex> lk(g_init_mu);
  g_init_done = true;
  g_init_cv.notify_all();
}

// Returns at once when Init has already finished. The predicate also absorbs spurious wake-ups.
void AwaitInit() {
  std::unique_lock<std::mutex> lk(g_init_mu);
  g_init_cv.wait(lk, [] { return g_init_done; });
}

int g_dial_queue = -1;
pthread_t g_dial_thread;
bool g_dial_started = false;
int g_last_rate = 0, g_last_value = 0;

void RingerIndication(int rate, int value) {
  CallMgr_SendRingerUpdateInd(rate, value);
  g_last_rate = rate;
  g_last_value = value;
}

// Tells the receiver rate 0 and forgets the stored rate. A ringer message of rate 0 ends here just
// as an explicit ring-off does.
void RingOff() {
  RingerIndication(0, 0);
  gv_CallMgr.ringRate = 0;
  g_last_rate = 0;
}

// Reads a 32-bit word in native byte order; memcpy is used because the offset in a byte buffer
// need not be aligned. When fewer than four bytes remain the result is 0: a 27-byte message read
// at 24 gives 0. Callers for which 0 is a real value must check the length first.
int32_t Word(const uint8_t* msg, int length, int at) {
  int32_t w = 0;
  if (at + 4 <= length) std::memcpy(&w, msg + at, 4);
  return w;
}

// Posts a full key press to tPhone's own queue instead of calling the key code here, so the press
// is handled in turn with the other phone messages. Subtype 33 stands for down and up together,
// and the key code goes to byte 24, where CallMgr_PhoneDispatch reads it.
void SendKeyEvent(int code) {
  uint8_t m[36] = {};
  mMSG_MsgHdr h{};
  h.type = kCallMgrMtKeyEvent;
  h.subType = 33;
  h.data = static_cast<uint32_t>(CallMgr_Outlet().queueId(kCallMgrQueuePhone));
  std::memcpy(m, &h, sizeof h);
  const int32_t k = code;
  std::memcpy(m + 24, &k, 4);
  if (CallMgr_Outlet().send(kCallMgrQueuePhone, m, sizeof m) < 0) std::printf("Send msg fail\n");
}

void NameAndSchedule(const char* name) {
  pthread_setname_np(pthread_self(), name);
  plat::os::SetThreadScheduler(pthread_self(), SCHED_FIFO, kCallMgrThreadPriority);
}

// Body of tPhone. After three seconds it runs Init by way of CallMgr_StartDialTask, which also
// releases tPParse. The result is ignored on purpose of running on: without the dial queue, calls
// still work and only dial strings are refused.
void* PhoneMain(void*) {
  NameAndSchedule("tphone");
  plat::board::Clock::SleepFor(3 * plat::board::kSeconds);
  CallMgr_StartDialTask();
  uint8_t buf[kCallMgrPhoneBuf];
  for (;;) {
    const int n = CallMgr_Outlet().recv(kCallMgrQueuePhone, buf, sizeof buf);
    if (n < 0) {
      std::printf("PhoneShutdown\n");
      return nullptr;
    }
    CallMgr_PhoneDispatch(buf, n);
  }
}

// Body of tPParse. Until Init is done it takes nothing from its queue, so early frames wait there
// in order.
void* ParseMain(void*) {
  NameAndSchedule("tpparse");
  AwaitInit();
  uint8_t buf[kCallMgrParseBuf];
  for (;;) {
    const int n = CallMgr_Outlet().recv(kCallMgrQueueParse, buf, sizeof buf);
    if (n < 0) {
      std::printf("receive error\n");
      return nullptr;
    }
    // Zero comes back for mtSHUTDOWN and ends the thread; other messages keep the loop going.
    if (CallMgr_ParseDispatch(buf, n) == 0) return nullptr;
  }
}

void* DialMain(void*) {
  pthread_setname_np(pthread_self(), "StringDialTask");
  for (;;) {
    DialStringMsg m{};
    // Type 0 takes the oldest message whatever its type, which keeps an end mark behind the
    // strings queued before it. MSG_NOERROR cuts an oversized message to 68 bytes; without it the
    // call would fail and end the thread.
    const ssize_t n = plat_msgrcv(g_dial_queue, &m, kDialDataBytes, 0, MSG_NOERROR);
    if (n < 0) {
      std::printf("StringDialTask: failed to receive a message!\n");
      return nullptr;
    }
    int32_t length = 0;
    std::memcpy(&length, m.data + kDialLengthAt, sizeof length);
    // tPhone answers the end once the key events before it are sent.
    if (m.mtype == kDialEndMsgType && n == kDialDataBytes) {
      CallMgrRecordMsg end{};
      end.hdr.type = kCallMgrMtLamp;
      end.hdr.subType = kCallMgrStRecord;
      end.command = kCallMgrCmdDialEnd;
      // In an end message the length word holds the kind given to CallMgr_QueueDialEnd; tPhone
      // hands it on to CallMgr_SendDialEnd.
      end.index = length;
      if (CallMgr_Outlet().send(kCallMgrQueuePhone, &end, sizeof end) < 0) std::printf("Send msg fail\n");
      continue;
    }
    // Only a whole message of the dial type, with a length within its text.
    if (m.mtype != kDialMsgType || n != kDialDataBytes || length < 0 || length > kCallMgrDialTextMax) {
      std::printf("Unrecognized message type!\n");
      continue;
    }
    const char* text = reinterpret_cast<const char*>(m.data + kDialTextAt);
    std::printf("StringDialTask>> receive str(%.*s)\n\n", static_cast<int>(length), text);
    // Blocks through the dialling pauses, so a second string stays in the queue until this one is
    // finished.
    StrDial(text, length);
  }
}

// Starts a detached thread with the call manager's stack size. It cannot be joined later, unlike
// the dial thread, which is created separately for that reason.
bool StartThread(void* (*body)(void*)) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kCallMgrThreadStack);
  pthread_t t;
  const bool ok = pthread_create(&t, &attr, body, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (ok) pthread_detach(t);
  return ok;
}

}  // namespace

// Subtype 31 is key down, 32 is key up and 33 is both. One key counts as held at a time: with 5
// held, a down of 7 first releases 5 and then presses 7. The late up of 5 is then ignored, because
// the held key is 7.
void CallMgr_KeyEvent(int subType, int code) {
  Guard g(CallMgr_Lock());
  if (subType == 31 || subType == 33) {
    if (CallMgr_LastKey != -1) CallMgr_KeyUp(CallMgr_LastKey);
    CallMgr_LastKey = code;
    CallMgr_KeyDown(code);
  }
  if ((subType == 32 || subType == 33) && CallMgr_LastKey == code) {
    CallMgr_KeyUp(code);
    CallMgr_LastKey = -1;
  }
}

// The three request handlers see the raw message first, ahead of the length check and before this
// function takes the lock; one that returns true has consumed it. The rest runs with the lock
// held, and nested entry points such as CallMgr_KeyEvent rely on its being recursive.
void CallMgr_PhoneDispatch(const uint8_t* msg, int length) {
  if (CallMgr_VoiceMemoRequest(msg, length)) return;
  if (CallMgr_SmsRequest(msg, length)) return;
  if (CallMgr_MmsTokenRequest(msg, length)) return;
  if (msg == nullptr || length < static_cast<int>(sizeof(mMSG_MsgHdr))) return;
  Guard g(CallMgr_Lock());
  mMSG_MsgHdr h;
  std::memcpy(&h, msg, sizeof h);
  switch (h.type) {
    case kCallMgrMtRinger: {
      if (h.subType == kCallMgrStRingOff) {
        RingOff();
        break;
      }
      // Rates 11 and 12 are sent on and also kept in ringRate. Another non-zero rate, such as 3,
      // is sent on but leaves ringRate at 0.
      const int rate = Word(msg, length, 24);
      if (rate == 0) {
        RingOff();
      } else if (rate == 11 || rate == 12) {
        std::printf("\ngv_CallMgr.ringRate=%d\n", gv_CallMgr.ringRate);
        RingerIndication(rate, 0);
        gv_CallMgr.ringRate = rate;
      } else {
        RingerIndication(rate, 0);
        gv_CallMgr.ringRate = 0;
      }
      break;
    }
    case kCallMgrMtKeyEvent:
      // The length check matters because a missing word would read as 0, which is the code of the
      // digit 0.
      if (h.subType >= 31 && h.subType <= 33 && length >= 28)
        CallMgr_KeyEvent(static_cast<int>(h.subType), Word(msg, length, 24));
      break;
    case kMtLogoff:
      if (h.subType == kStLogoff) LogOff();
      break;
    case kMtLogon:
      // The mark must be set before CallMgr_LogOn runs. Subtype 109 logs on without touching it,
      // and an unknown subtype does not log on.
      if (h.subType == kStLogonSameUser) CallMgr_MarkSameUser();
      else if (h.subType == kStLogonNewUser) CallMgr_MarkNewUser();
      else if (h.subType != kStLogon) break;
      CallMgr_LogOn(0);
      break;
    case kMtScreen:
      if (h.subType == kStScreenMode && length >= 32) CallMgr_ScreenMode(Word(msg, length, 28));
      break;
    case kCallMgrMtLamp:
      if (h.subType == kCallMgrStTick) {
        CallMgr_Tick();
      } else if (h.subType == kCallMgrStRecord && length >= 32) {
        const int command = Word(msg, length, 24);
        const int index = Word(msg, length, 28);
        // The commands from here to the dial end do not use index as a record number; the dial end
        // carries its kind there. They must therefore stay ahead of the range check, which would
        // drop a kind outside 0 to 48.
        if (command == kCallMgrCmdUserAlert) {
          CallMgr_SendUserAlertNow();
          break;
        }
        if (command == kCallMgrCmdLabelsDone) {
          CallMgr_SetLabelsLoaded();
          CallMgr_LogOn(0);
          break;
        }
        if (command == kCallMgrCmdSwitchLost) {
          CallMgr_SwitchLost();
          break;
        }
        if (command == kCallMgrCmdDialEnd) {
          CallMgr_SendDialEnd(index);
          break;
        }
        // From here on index selects a record in pCaFb, so it must lie within the 49 records.
        if (index < 0 || index >= kCaFbCount) break;
        if (command == kCallMgrCmdLamp) CallMgr_LampWD(index);
        else if (command == kCallMgrCmdResetCall) CaFb_ResetCall(index);
      }
      break;
    default:
      break;
  }
}

// Returns 0 to stop tPParse and 1 to go on; a null or short message is skipped with 1.
int CallMgr_ParseDispatch(const uint8_t* msg, int length) {
  if (msg == nullptr || length < static_cast<int>(sizeof(mMSG_MsgHdr))) return 1;
  mMSG_MsgHdr h;
  std::memcpy(&h, msg, sizeof h);
  switch (h.type) {
    case mtSYSINIT:
      return 1;
    case mtSHUTDOWN:
      return 0;
    case mtDVRX:
      // The frame follows the 24-byte header and is parsed only when CallMgr_StoreFrame accepts
      // it.
      if (CallMgr_StoreFrame(msg + 24, length - 24)) CallMgr_ParseFrame();
      return 1;
    case mtSWHOOK:
      CallMgr_SendHookState(static_cast<int>(h.subType), 0);
      return 1;
    case mtCONTROL:
      if (h.subType == stSIGLOST) {
        // The appearances' states change on tPhone only.
        CallMgrRecordMsg m{};
        m.hdr.type = kCallMgrMtLamp;
        m.hdr.subType = kCallMgrStRecord;
        m.hdr.data = static_cast<uint32_t>(CallMgr_Outlet().queueId(kCallMgrQueuePhone));
        m.command = kCallMgrCmdSwitchLost;
        if (CallMgr_Outlet().send(kCallMgrQueuePhone, &m, sizeof m) < 0) std::fprintf(stderr, "Send msg fail\n");
        return 1;
      }
      std::printf("tPParse: msg from %u: mt/st = %u/%u\r\n", h.sender, h.type, h.subType);
      return 1;
    case kCallMgrMtProtoBtn:
      // Both parameters, at bytes 24 and 25, must be present.
      if (length < 26) return 1;
      if (h.subType == kCallMgrStProtoKey) CallMgr_SendKeyFrame(msg[24], msg[25]);
      else if (h.subType == kCallMgrStProtoPush) CallMgr_SendButtonPush(msg[24], msg[25]);
      else std::printf("PParse: unexpected PROTOBTN subtype\n");
      return 1;
    default:
      std::printf("tPParse: msg from %u: mt/st = %u/%u\r\n", h.sender, h.type, h.subType);
      return 1;
  }
}

// Clears the flag before either thread exists, so that after a restart tPParse waits for the new
// Init and not the previous one.
int CallMgr_StartThreads() {
  {
    std::lock_guard<std::mutex> lk(g_init_mu);
    g_init_done = false;
  }
  plat::board::Clock::SleepFor(plat::board::kSeconds);
  if (StartThread(PhoneMain)) std::printf("spawn tPhone\n");
  if (StartThread(ParseMain)) std::printf("spawn tPParse\n");
  return 1;
}

// Resets rules and state, then loads labels: one file pair starts at record 0, the other at record
// 24. A server label file that cannot be read is written anew from here, while an unreadable user
// label file is only reported. The waiting parser is released last, once the labels are in place.
int Init() {
  Guard g(CallMgr_Lock());
  g_last_rate = g_last_value = 0;
  CallMgr_ResetDialRules();
  CallMgr_ResetState();
  if (CallMgr_ReadLabelFile(kLabelFileFbAcp, 0, true) < 0) {
    std::printf("Init(): Error opening %s\n", kLabelFileFbAcp);
    if (CallMgr_WriteLabelFile(kLabelFileFbAcp, 0, true) < 0) std::printf("Init(): Error writing %s\n", kLabelFileFbAcp);
  }
  if (CallMgr_ReadLabelFile(kLabelFileEuAcp, kCaFbOwnButtons, true) < 0) {
    std::printf("Init(): Error opening %s\n", kLabelFileEuAcp);
    if (CallMgr_WriteLabelFile(kLabelFileEuAcp, kCaFbOwnButtons, true) < 0)
      std::printf("Init(): Error writing %s\n", kLabelFileEuAcp);
  }
  if (CallMgr_ReadLabelFile(kLabelFileFbUsr, 0, false) < 0) std::printf("Init(): Error opening %s\n", kLabelFileFbUsr);
  if (CallMgr_ReadLabelFile(kLabelFileEuUsr, kCaFbOwnButtons, false) < 0)
    std::printf("Init(): Error opening %s\n", kLabelFileEuUsr);
  MarkInitDone();
  return 0;
}

// Runs Init first, so the state is ready even if the queue or thread then fails. Returns 1 only
// when the dial thread is running.
int CallMgr_StartDialTask() {
  if (Init() != 0) return 0;
  g_dial_queue = plat_msgget(kDialQueueKey, 0600);
  if (g_dial_queue < 0) g_dial_queue = plat_msgget(kDialQueueKey, IPC_CREAT | 0600);
  if (g_dial_queue < 0) {
    // The program goes on without dialling strings.
    std::fprintf(stderr, "Queue create error\n");
    return 0;
  }
  std::printf("create message queue for taskDialString OK \n");
  pthread_t t;
  if (pthread_create(&t, nullptr, DialMain, nullptr) != 0) {
    std::printf("Failed to spawn StringDialTask\n");
    g_dial_started = false;
    return 0;
  }
  g_dial_thread = t;
  g_dial_started = true;
  return 1;
}

// Removing the queue makes the blocked receive fail, which ends DialMain; joining before that
// would wait forever. A string being dialled is finished first.
void CallMgr_StopDialTask() {
  if (g_dial_queue >= 0) plat_msgctl(g_dial_queue, IPC_RMID, nullptr);
  if (g_dial_started) pthread_join(g_dial_thread, nullptr);
  g_dial_started = false;
  g_dial_queue = -1;
}

// Returns -1 for bad arguments, a missing queue or a failed send. IPC_NOWAIT makes a full queue
// fail at once instead of blocking the caller.
int CallMgr_QueueDialString(const char* text, int length) {
  if (text == nullptr || length < 0 || length > kCallMgrDialTextMax || g_dial_queue < 0) return -1;
  DialStringMsg m{};
  m.mtype = kDialMsgType;
  std::memcpy(m.data + kDialTextAt, text, length);
  const int32_t n = length;
  std::memcpy(m.data + kDialLengthAt, &n, sizeof n);
  return plat_msgsnd(g_dial_queue, &m, kDialDataBytes, IPC_NOWAIT) == 0 ? 0 : -1;
}

int CallMgr_QueueDialEnd(int kind) {
  if (g_dial_queue < 0) return -1;
  DialStringMsg m{};
  m.mtype = kDialEndMsgType;
  const int32_t k = kind;
  std::memcpy(m.data + kDialLengthAt, &k, sizeof k);
  return plat_msgsnd(g_dial_queue, &m, kDialDataBytes, IPC_NOWAIT) == 0 ? 0 : -1;
}

// Turns text into key events and returns how many it issued. For "9,5#" it sends 9, pauses, waits
// two seconds for the comma, then sends 5 and code 11, and returns 3. Other characters, such as a
// hyphen, are skipped.
int StrDial(const char* text, int length) {
  std::printf("Start StringDialTask\n");
  if (length > kCallMgrMaxDialChars) length = kCallMgrMaxDialChars;
  if (text == nullptr || length <= 0) {
    std::printf("StrDial: Requested to send an empty string\n");
    return 0;
  }
  int sent = 0;
  plat::board::Clock::SleepFor(plat::board::kSeconds);
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    int code = -1;
    if (c >= '0' && c <= '9') code = c - '0';
    else if (c == '*') code = kKeyCodeStar;
    else if (c == '#') code = kKeyCodeHash;
    if (code >= 0) {
      SendKeyEvent(code);
      std::printf("StrDial(): send a Button message.(keycode=%d)\n", code);
      ++sent;
    } else if (c == 'P' || c == ',') {
      plat::board::Clock::SleepFor(2 * plat::board::kSeconds);
    }
    // The extra second follows the first character whatever it is, so a leading comma costs three
    // seconds.
    if (i == 0) plat::board::Clock::SleepFor(plat::board::kSeconds);
  }
  return sent;
}
