// WCTR and WNET on a small kernel, driven over kernel messages by a test
// peer standing for the MMI, SPA, CLK, EDP, MEA and SPD: every message sent
// is recorded by the kernel's send hook, every event posted to the real kit
// by the drive's observer; timers run on the virtual board clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "handset_app/PROT/spv/spa/spa_messages.h"
#include "handset_app/PROT/spv/spvdir/spd_messages.h"
#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/WAP/wctr/client_id.h"
#include "handset_app/WAP/wctr/downloads.h"
#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/WAP/wctr/plugins.h"
#include "handset_app/WAP/wctr/sockets.h"
#include "handset_app/WAP/wctr/support.h"
#include "handset_app/WAP/wctr/wait_indication.h"
#include "handset_app/WAP/wctr/ui_keys.h"
#include "handset_app/WAP/wctr/wctr_messages.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/wap/module/screen_services.h"
#include "handset_app/WAP/wctr/wctr_process.h"
#include "handset_app/WAP/wctr/wui_art.h"
#include "handset_app/WAP/wctr/wui_screen.h"
#include "handset_app/WAP/wctr/wnet_process.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/clock.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/run_tool.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

namespace {

using handset_testing::MessageRecorder;
using handset_testing::RecordedMessage;

// Has to match the position of "Wap" in kTasks, where Task0 is 0 and the peers are 1.
constexpr uint8_t kWapTask = 2;

// What SPA answers a cache read: not found (then a create), or the file.
std::atomic<bool> g_cache_exists{false};
// Set to keep the cache read unanswered, which holds WCTR in its Init state. Both flags are atomic
// because the test thread sets them while the peers' task reads them.
std::atomic<bool> g_spa_silent{false};

void FromSpa(RtkMessageId id, void* m) { Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPA), RtkAddress(0, PID_WCTR), id, m); }

// Used by the SPA peer and also directly by a test that wants to deliver the answer late. A file
// that exists is reported with no data and length 0.
void SpaReadAnswer(bool exists) {
  if (exists) {
    auto* c = static_cast<SpaReadCnf*>(RtkGetMemory(sizeof(SpaReadCnf)));
    c->data = nullptr;
    c->length = 0;
    FromSpa(MAPI_SPA_READ_CNF, c);
    return;
  }
  auto* e = static_cast<SpaReadErr*>(RtkGetMemory(sizeof(SpaReadErr)));
  // Clears what follows the common message header, so the fields not set below do not carry
  // leftover bytes of the allocated block.
  std::memset(e->h.unused, 0, sizeof(SpaReadErr) - sizeof(RtkMessage));
  e->error_class = kSpaErrorClass;
  e->error = kSpaErrNoSuchFile;
  FromSpa(MAPI_SPA_READ_ERR, e);
}

// Answers cache reads and creates and lets other requests pass without a reply. While g_spa_silent
// is set, a create goes unanswered as well as a read.
int Spa(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage || g_spa_silent) return 0;
  if (r->message->op == MAPI_SPA_READ_REQ) SpaReadAnswer(g_cache_exists);
  if (r->message->op == MAPI_SPA_CREATE_REQ) {
    auto* c = static_cast<SpaSaveCnf*>(RtkGetMemory(sizeof(SpaSaveCnf)));
    std::memset(c->h.unused, 0, sizeof(SpaSaveCnf) - sizeof(RtkMessage));
    FromSpa(MAPI_SPA_CREATE_CNF, c);
  }
  return 0;
}

using Peers = handset_testing::SideTask<1, handset_testing::Answering<PID_MMI>, handset_testing::Answering<PID_SPA, Spa>,
                                        handset_testing::Answering<PID_CLK>, handset_testing::Answering<PID_EDP>,
                                        handset_testing::Answering<PID_MEA>, handset_testing::Answering<PID_SPD>>;

RtkFsmControl g_wctr_fsm, g_wnet_fsm;
// The order counts: SetUp maps PID_WCTR to record 0 and PID_WNET to record 1 of this table. The
// state named in each record is the one the process begins in, so WCTR starts terminated and needs
// an init request first.
const RtkProcessRecord kWapRecords[] = {{&g_wctr_fsm, nullptr, s_wcr_Terminated, kRtkStateMachine, PID_WCTR},
                                        {&g_wnet_fsm, nullptr, s_wnt_IDLE, kRtkStateMachine, PID_WNET}};
const RtkTaskDescriptor kWapDesc{kWapRecords, kWapTask, kWapTask, 2};

// Both processes share this one task, so their handlers run one after the other and not in
// parallel. They are initialised here, before the loop takes the first message.
void* WapTask(void*) {
  wctr_InitProcess();
  wnt_InitProcess();
  RtkTaskLoop(&kWapDesc);
  return nullptr;
}

// Records at the moment of sending, so a message seen by the recorder may not have been handled by
// its receiver yet.
void RecordSend(RtkMessage* m, RtkProcessAddress, RtkProcessAddress receiver) {
  MessageRecorder::Get().Add(RtkPidOf(receiver), m);
}

// The code is as wide as a pointer because the go-to event carries the address of its URL text
// there, while other events carry a plain number.
struct Posted {
  uint16_t event_class;
  uintptr_t code;
};
// Guards the two variables below: posts can arrive from the kernel's tasks while the test thread
// reads or clears them.
std::mutex g_posts_mu;
std::vector<Posted> g_posts;
std::string g_last_url;  // the text of the last go-to event {11, url}
void RecordPost(uint16_t event_class, uintptr_t code, int) {
  std::lock_guard<std::mutex> lock(g_posts_mu);
  g_posts.push_back({event_class, code});
  // Copies the text during the call, so LastUrl does not depend on how long the poster keeps its
  // buffer.
  if (event_class == 11) g_last_url = reinterpret_cast<const char*>(code);
}
std::string LastUrl() {
  std::lock_guard<std::mutex> lock(g_posts_mu);
  return g_last_url;
}
// Returns a copy, so callers can loop over it without holding the lock and stopping a task that
// wants to post.
std::vector<Posted> Posts() {
  std::lock_guard<std::mutex> lock(g_posts_mu);
  return g_posts;
}
void ClearPosts() {
  std::lock_guard<std::mutex> lock(g_posts_mu);
  g_posts.clear();
  g_last_url.clear();
}
// Looks through the posts since the last ClearPosts and does not wait. A test must first wait for
// something that comes after the post, or poll.
bool HasPost(uint16_t event_class, uintptr_t code) {
  for (const Posted& p : Posts())
    if (p.event_class == event_class && p.code == code) return true;
  return false;
}
bool HasClass(uint16_t event_class) {
  for (const Posted& p : Posts())
    if (p.event_class == event_class) return true;
  return false;
}

// Each test gets a freshly started kernel with three tasks: Task0, the peers and the one running
// WCTR and WNET. Tests send messages in the name of a peer and then watch four things: recorded
// messages, recorded posts, reported defences and the WCTR state.
class WctrProcess : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so without this check the
    // kernel would be started on a half-built fixture.
    if (HasFatalFailure()) return;
    // The recorder, the posts and the two SPA flags are global and would otherwise carry over from
    // the test before.
    MessageRecorder::Get().Clear();
    ClearPosts();
    g_cache_exists = false;
    g_spa_silent = false;
    processes_.fill(RtkProcessIndex{});
    // Maps each process id to its task and record, as the kernel uses it to deliver messages. The
    // six peer processes are answered by one side task.
    for (uint8_t pid : {PID_MMI, PID_SPA, PID_CLK, PID_EDP, PID_MEA, PID_SPD}) processes_[pid] = Peers::Of(pid);
    processes_[PID_WCTR] = {&kWapDesc, 0};
    processes_[PID_WNET] = {&kWapDesc, 1};
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    for (uint8_t s : {eep::HEE_WAP_DATA_SECTION, eep::HEE_WAP_ENCRYPTED_DATA_SECTION, eep::HEE_SETUP_SECTION})
      ASSERT_TRUE(eep::FillDefaults(s, eep::RamImage(s)));
    // Installed before the kernel starts, so that no early post is missed.
    wctr_SetPostObserver(RecordPost);
    wap_InstallScreenServices();
    RtkInitWithTables(handset_testing::KernelTables(kTasks, 3, processes_.data(), static_cast<uint8_t>(processes_.size())).Program());
    RtkSetIpcHooks(RecordSend, nullptr);
  }
  void TearDown() override {
    // The kernel stops first. The observer, the screen services and the hooks are used by its
    // tasks and must not be taken away while those still run.
    RtkStop();
    wctr_SetPostObserver(nullptr);
    wui_InstallScreenServices({});
    RtkSetIpcHooks(nullptr, nullptr);
    wctr_DevTimerCancel();
    wctr_StopClock();
    wctr_FreeKitHeap();
    // A go to an http: address opened a socket; the next test starts without.
    wctr_ClearSocketOpen();
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }
  static void Send(uint8_t from, uint8_t to, RtkMessageId id, void* m) {
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, to), id, m);
  }
  static void SendEmpty(uint8_t to, RtkMessageId id, uint8_t from = PID_MMI) {
    Send(from, to, id, RtkGetMemory(sizeof(RtkMessage)));
  }
  // Counts from the last Clear of the recorder, not from the last call, so tests expect running
  // totals such as 2 for a second session.
  static size_t Count(uint8_t pid, RtkMessageId op) {
    size_t n = 0;
    for (const auto& m : MessageRecorder::Get().Now()) n += m.pid == pid && m.op == op;
    return n;
  }
  // Waits for the n-th message with the id to the pid.
  static bool WaitFor(uint8_t pid, RtkMessageId op, size_t n = 1) {
    // n is a running total too: a second confirmation needs n = 2, since with n = 1 the first one
    // would satisfy the wait at once.
    MessageRecorder::Get().WaitUntil(
        [&](const auto& got) {
          size_t k = 0;
          for (const auto& m : got) k += m.pid == pid && m.op == op;
          return k >= n;
        },
        std::chrono::seconds(5));
    // Counts again after the wait, so running into the five-second limit gives false.
    return Count(pid, op) >= n;
  }
  // A state is identified by the address of its transition table, which is why tests compare this
  // pointer with s_wcr_Activated and the like. It stays null if the kernel fills nothing in.
  static const RtkTransition* State() {
    const RtkTransition* s = nullptr;
    RtkGetInstanceState(PID_WCTR, 0, &s);
    return s;
  }
  // Waits until the inactivity timer's remaining value passes `accept`.
  template <typename Accept>
  static bool WaitInactivityTimer(Accept accept) {
    // At most 500 looks 10 ms apart, about five seconds of real time. The board clock is virtual
    // and is not moved by this sleeping.
    for (int i = 0; i < 500; ++i) {
      if (accept(RtkTimerExtractValue(WCTR_INACTIVITY_TIMER_IND))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Needed besides WaitFor: a confirmation is recorded as it is sent, which can be before the
  // handler has finished changing the state.
  static bool WaitState(const RtkTransition* want) {
    for (int i = 0; i < 500; ++i) {
      if (State() == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Reports the own-number list to WNET in SPD's name. With 0 entries there is no number to read;
  // with 1, WNET goes on to ask SPD for the record.
  static void OwnNumberList(uint8_t entries) {
    auto* m = static_cast<DirListStatusCnf*>(RtkGetMemory(sizeof(DirListStatusCnf)));
    std::memset(m->h.unused, 0, sizeof(DirListStatusCnf) - sizeof(RtkMessage));
    m->list_mask = 4;
    m->used = entries;
    Send(PID_SPD, PID_WNET, APPI_DIR_LIST_STATUS_IND, m);
  }
  // Initialised, in Deactivated.
  static void Init() {
    // Sent ahead of the init request, so that WNET already knows the list is empty. The assertions
    // below leave just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    OwnNumberList(0);
    SendEmpty(PID_WCTR, MAPI_WCTR_INIT_HSER_REQ);
    ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_INIT_HSER_CNF));
    ASSERT_TRUE(WaitState(s_wcr_Deactivated));
  }
  // The request block holds the mode and the URL with its NUL.
  static void StartSession(uint8_t mode, const std::string& url = "") {
    // The block is cut to the text: mode and URL offset, the characters and one NUL. An empty URL
    // still takes its one byte, so the receiver finds a terminated text.
    const size_t size = offsetof(WctrActivateReq, url) + url.size() + 1;
    auto* m = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(size)));
    m[offsetof(WctrActivateReq, mode)] = mode;
    std::memcpy(m + offsetof(WctrActivateReq, url), url.c_str(), url.size() + 1);
    Send(PID_MMI, PID_WCTR, MAPI_WCTR_ACTIVATE_HSER_REQ, m);
  }
  // The kind selects how the session ends and the cause is what WCTR keeps as the reason. Kind 2
  // brings no confirmation, so a test using it has to wait for the state.
  static void EndSession(uint8_t kind, uint8_t cause = 0) {
    auto* m = static_cast<WctrDeactivateReq*>(RtkGetMemory(sizeof(WctrDeactivateReq)));
    m->exit_kind = kind;
    m->cause = cause;
    Send(PID_MMI, PID_WCTR, MAPI_WCTR_DEACTIVATE_HSER_REQ, m);
  }
  // Asks WCTR to post an event to the kit. The code has 16 bits here, so this way suits plain
  // numbers and not the go-to event, which needs a pointer.
  static void Post(int16_t event_class, int16_t code) {
    auto* m = static_cast<WctrPostEventReq*>(RtkGetMemory(sizeof(WctrPostEventReq)));
    m->event_class = event_class;
    m->code = code;
    Send(PID_WNET, PID_WCTR, WCTR_POST_AND_PROCESS_EVENT_ASER_REQ, m);
  }
  static void Param(uint8_t code) {
    auto* m = static_cast<WctrParameterReq*>(RtkGetMemory(sizeof(WctrParameterReq)));
    // Clears the code together with the bytes after it, four in all, before the code is set.
    std::memset(&m->code, 0, 4);
    m->code = code;
    Send(PID_MMI, PID_WCTR, MAPI_WCTR_CHANGED_PARAMETER_ASER_REQ, m);
  }
  // Takes effect at a session's start, so tests call it before StartSession.
  static void SetInactivityMinutes(uint16_t minutes) {
    uint8_t b[2];
    std::memcpy(b, &minutes, 2);
    hfd2_31SaveBlockNameInRamImage(eep::block::HEE_WAP_INACTIVITY_TIMEOUT, b);
  }
  static uint16_t InactivityMinutes() {
    // The image is shared with the kernel's tasks, so the lock is held from the lookup until the
    // bytes are copied.
    std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
    uint16_t v = 0;
    std::memcpy(&v, hfd2_30ReadBlockNameInRamImage(eep::block::HEE_WAP_INACTIVITY_TIMEOUT), 2);
    return v;
  }
  // Timers count 128 ticks a second: 7680 ticks are one minute. The division comes last, which
  // keeps fractions of a second.
  static void Advance(uint32_t ticks) {
    plat::board::Clock::Advance(static_cast<int64_t>(ticks) * plat::board::kSeconds / 128);
  }

  handset_testing::DefenceRecorder defences_;
  // Indexed by process id, so PID_WNET has to be the highest id in use here.
  std::array<RtkProcessIndex, PID_WNET + 1> processes_{};
  static inline const RtkTaskDefinition kTasks[] = {{"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
                                                   Peers::Definition("Peers", 60),
                                                   {"Wap", 60, 1 << 20, WapTask, 0xFF, 0xFF}};
};

TEST_F(WctrProcess, InitialisesThroughTheCacheFileAndTheOwnNumber) {
  // The directory has not reported the own-number list: WNET asks for its
  // status and confirms at once, without an own number.
  SendEmpty(PID_WCTR, MAPI_WCTR_INIT_HSER_REQ);
  ASSERT_TRUE(WaitFor(PID_SPD, APPI_DIR_LIST_STATUS_REQ));
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_INIT_HSER_CNF));
  ASSERT_TRUE(WaitState(s_wcr_Deactivated));
  size_t needed = 0;
  // No number is known yet, so the call fails. It succeeds with 0 further down, once the directory
  // record has arrived.
  EXPECT_EQ(wctr_DevGetClientID(nullptr, 0, &needed), -1);
  // The list's status then brings the number: read from SPD, no second confirmation.
  OwnNumberList(1);
  ASSERT_TRUE(WaitFor(PID_SPD, APPI_DIR_READ_REQ));
  auto* c = static_cast<DirReadCnf*>(RtkGetMemory(sizeof(DirReadCnf)));
  std::memset(c->h.unused, 0, sizeof(DirReadCnf) - sizeof(RtkMessage));
  c->request.list_mask = 4;
  c->request.record = 1;
  c->entry.ton_npi = 0x91;
  std::strcpy(c->entry.number, "+4930123");
  Send(PID_SPD, PID_WNET, APPI_DIR_READ_CNF, c);
  // Polls the result itself, because no message tells that the number was taken over.
  for (int i = 0; i < 200 && wctr_DevGetClientID(nullptr, 0, &needed) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(wctr_DevGetClientID(nullptr, 0, &needed), 0);
  // Still one: the number arriving later must not confirm the initialisation again.
  EXPECT_EQ(Count(PID_WCTR, WNET_INIT_CNF), 1u);
  // The cache file "23456" was missing: created with the cache size ('*' << 10).
  EXPECT_EQ(Count(PID_CLK, MOBI_CLK_TIME_DATE_REQ), 1u);
  ASSERT_EQ(Count(PID_SPA, MAPI_SPA_CREATE_REQ), 1u);
  for (const auto& m : MessageRecorder::Get().Now()) {
    if (m.op != MAPI_SPA_READ_REQ) continue;
    // '*' is 42, so the size is 42 * 1024 = 43008 bytes.
    EXPECT_EQ(m.word(offsetof(SpaReadReq, size)), uint32_t{'*'} << 10);
    // The name carries its length, 5, at offset 1 and its characters two bytes apart from offset
    // 3. The fifth one is therefore at 3 + 4 * 2 = 11.
    EXPECT_EQ(m.at(offsetof(SpaReadReq, name) + 1), 5);
    EXPECT_EQ(m.at(offsetof(SpaReadReq, name) + 3), '2');
    EXPECT_EQ(m.at(offsetof(SpaReadReq, name) + 11), '6');
    EXPECT_EQ(m.half(offsetof(SpaReadReq, application)), kWctrCacheApplication);
  }
  EXPECT_TRUE(HasPost(40, 1));
  EXPECT_TRUE(HasPost(40, 32));
  EXPECT_TRUE(wctr_KitAccessible());
  // The factory profile has no proxy: the proxyless objects are in the kit.
  char value[16] = {};
  // Goes in as the size of the buffer, which bounds what the kit may copy into it.
  uint32_t length = sizeof value;
  ASSERT_EQ(UPGetObject("browser:pxlogical..0.port..0.service..0", value, &length, 0), 0);
  EXPECT_STREQ(value, "HTTP");
}

TEST_F(WctrProcess, StartModesPostTheirEvents) {
  ASSERT_NO_FATAL_FAILURE(Init());
  struct Case {
    uint8_t mode;
    size_t url_length;
    uint16_t event_class;  // the class whose post shows the start
    uintptr_t code;        // checked unless the class is the go-to's (11)
    uint32_t defence;
  };
  // Mode 5 accepts a URL of up to 81 characters and mode 6 one of up to 293. One character more is
  // reported as a defence, and the start falls back to the event {0, 2} that modes 1 and 2 post.
  const Case cases[] = {
      {0, 0, 0, 1, 0},      {1, 0, 0, 2, 0},   {2, 0, 0, 2, 0},
      {3, 0, 0, 4, 0},      {4, 0, 11, 0, 0},  {5, 81, 11, 0, 0},
      {5, 82, 0, 2, 0xC1010302}, {6, 293, 11, 0, 0}, {6, 294, 0, 2, 0xC1010302},
  };
  size_t started = 0;
  for (const Case& c : cases) {
    ClearPosts();
    defences_.Clear();
    const std::string url = "http://" + std::string(c.url_length > 7 ? c.url_length - 7 : 0, 'a');
    StartSession(c.mode, c.url_length ? url : "");
    // The recorder is not cleared between cases, so the expected number of confirmations grows by
    // one each time.
    ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_ACTIVATE_HSER_CNF, ++started)) << int(c.mode);
    ASSERT_TRUE(WaitState(s_wcr_Activated));
    EXPECT_EQ(wpi_IsState(0x0202), 1);
    if (c.event_class == 11) {
      EXPECT_TRUE(HasPost(0, 5)) << int(c.mode) << " " << c.url_length;
      EXPECT_TRUE(HasClass(11)) << int(c.mode) << " " << c.url_length;
      // Mode 4 was sent an empty URL and goes to its own fixed address. Modes 5 and 6 have to
      // deliver the text unchanged, including at the longest length allowed.
      EXPECT_EQ(LastUrl(), c.mode == 4 ? std::string("device:status") : url);
    } else {
      EXPECT_TRUE(HasPost(c.event_class, c.code)) << int(c.mode) << " " << c.url_length;
      EXPECT_FALSE(HasClass(11)) << int(c.mode);
    }
    // Works in both directions: the cases with a code must have reported it, and those with 0 must
    // find no report under 0.
    EXPECT_EQ(handset_testing::DefenceRecorder::Reported(c.defence), c.defence != 0) << int(c.mode);
    EndSession(0, 3);
    ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_DEACTIVATE_HSER_CNF, started));
    ASSERT_TRUE(WaitState(s_wcr_Deactivated));
    EXPECT_TRUE(HasPost(1, 209));
    // The cause given to EndSession has to arrive here unchanged.
    EXPECT_EQ(gv_terminate_cause, 3);
  }
  // A mode above 6 posts nothing and is reported.
  ClearPosts();
  StartSession(7);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_ACTIVATE_HSER_CNF, ++started));
  ASSERT_TRUE(WaitState(s_wcr_Activated));
  EXPECT_TRUE(handset_testing::DefenceRecorder::Reported(0xC1010303));
  EXPECT_FALSE(HasClass(11));
  EXPECT_FALSE(HasPost(0, 1));
  EXPECT_FALSE(HasPost(0, 2));
}

TEST_F(WctrProcess, SessionStartDrawsTheStartUpPicture) {
  ASSERT_NO_FATAL_FAILURE(Init());
  uint16_t* page = vScreenMem + kWuiPage * kLcdPagePixels;
  // Fills the page with a marker colour, so a pixel that was not drawn can be told from one that
  // was.
  std::fill_n(page, kLcdPagePixels, uint16_t{0x1234});
  // Start mode 1 asks the kit for no page: the picture stays.
  StartSession(1);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_ACTIVATE_HSER_CNF));
  ASSERT_TRUE(WaitState(s_wcr_Activated));
  EXPECT_TRUE(wui_SessionStarted());
  EXPECT_EQ(wui_SplashShown(), 0);
  // The picture over the browser area, the soft-key bar cleared.
  auto screen = lcd_LockScreen();
  // Picture row y belongs on page row y + kWuiBodyTop, starting at the left edge. Every pixel is
  // compared, so a shift by one row or column fails.
  for (int y = 0; y < kWuiSplash.height; ++y)
    for (int x = 0; x < kWuiSplash.width; ++x)
      ASSERT_EQ(page[(y + kWuiBodyTop) * kLcdWidth + x], kWuiSplash.pixels[y * kWuiSplash.width + x]) << x << "," << y;
  lk_ApplyColorTheme();
  EXPECT_EQ(page[120 * kLcdWidth + 3], SoftColor);
  EXPECT_EQ(page[5 * kLcdWidth + 3], 0x1234);  // the indicator bar's rows are the MMI's
}

TEST_F(WctrProcess, SuspendResumeAndExitKinds) {
  ASSERT_NO_FATAL_FAILURE(Init());
  StartSession(0);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_ACTIVATE_HSER_CNF));
  SendEmpty(PID_WCTR, MAPI_WCTR_SUSPEND_HSER_REQ);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_SUSPEND_HSER_CNF));
  ASSERT_TRUE(WaitState(s_wcr_Suspended));
  SendEmpty(PID_WCTR, MAPI_WCTR_REACTIVATE_ASER_REQ);
  ASSERT_TRUE(WaitState(s_wcr_Activated));
  // The resume restarted WNET's connection timer.
  EXPECT_GT(RtkTimerExtractValue(CONNECTION_TIMER), 0u);
  // Exit kind 1 ends through WNET; kind 2 at once, without WNET and without a confirmation.
  EndSession(1);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_DEACTIVATE_HSER_CNF));
  // Exactly one notice to WNET so far. The count is taken again after the exit of kind 2, where it
  // must not have grown.
  EXPECT_EQ(Count(PID_WNET, WCTR_DEACTIVATION_HSER_IND), 1u);
  StartSession(0);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_ACTIVATE_HSER_CNF, 2));
  EndSession(2);
  // No confirmation comes for this kind, so the state change is what shows that the request was
  // handled.
  ASSERT_TRUE(WaitState(s_wcr_Deactivated));
  // Leaves time for a wrong confirmation or notice to turn up before the two counts are checked.
  // Without the pause they could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Count(PID_WNET, WCTR_DEACTIVATION_HSER_IND), 1u);
  EXPECT_EQ(Count(PID_MMI, MAPI_WCTR_DEACTIVATE_HSER_CNF), 1u);
  EXPECT_TRUE(handset_testing::DefenceRecorder::Reported(0xC1010907));
  // Terminate, then a new initialisation works again.
  SendEmpty(PID_WCTR, MAPI_WCTR_TERMINATE_HSER_REQ);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_TERMINATE_HSER_CNF));
  ASSERT_TRUE(WaitState(s_wcr_Terminated));
  // Termination closes the kit. The init request below has to go through the whole start again and
  // brings the second confirmation.
  EXPECT_FALSE(wctr_KitAccessible());
  SendEmpty(PID_WCTR, MAPI_WCTR_INIT_HSER_REQ);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_INIT_HSER_CNF, 2));
}

TEST_F(WctrProcess, KeysOfASessionReachTheKit) {
  ASSERT_NO_FATAL_FAILURE(Init());
  StartSession(0);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_ACTIVATE_HSER_CNF));
  ASSERT_TRUE(WaitState(s_wcr_Activated));
  // Sends a key in the name of EDP. The message is cleared from its pad field to the end before
  // the three fields are set.
  const auto key = [](uint8_t type, uint8_t value, uint8_t press) {
    auto* m = static_cast<WctrKeyInfoInd*>(RtkGetMemory(sizeof(WctrKeyInfoInd)));
    std::memset(m->pad, 0, sizeof(WctrKeyInfoInd) - offsetof(WctrKeyInfoInd, pad));
    m->type = type;
    m->press = press;
    m->value = value;
    Send(PID_EDP, PID_WCTR, APPI_EDP_KEY_INFO_IND, m);
  };
  // A post is not a kernel message, so WaitFor cannot see it. This polls the recorded posts for up
  // to about five seconds instead.
  const auto wait_post = [](uint16_t event_class, uintptr_t code) {
    for (int i = 0; i < 500 && !HasPost(event_class, code); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return HasPost(event_class, code);
  };
  ClearPosts();
  // The menu key with no key pending goes to the MMI; so it does after a
  // digit key, which the kit judges as it takes it.
  key(kWuiKeyMenu, 0, 0);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_BROWSER_KEY_IND));
  key(kWuiKeyDigit, 5, 0);
  EXPECT_TRUE(wait_post(kKitKeyClass, '5'));
  key(kWuiKeyMenu, 0, 0);
  key(kWuiKeyDigit, 5, 1);
  key(kWuiKeyEnd, 0, 0);
  EXPECT_TRUE(wait_post(kKitKeyClass, kKitKeyEnd));
  // One for each of the two menu keys. The digit and end keys went to the kit and add nothing to
  // this count.
  EXPECT_EQ(Count(PID_MMI, MAPI_WCTR_BROWSER_KEY_IND), 2u);
  EXPECT_EQ(gv_terminate_cause, kWuiReasonEndKey);
  // The kit closes on the end key: the MMI is asked to end the session,
  // with the end key's reason.
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_DEACTIVATE_ASER_IND));
  for (const auto& m : MessageRecorder::Get().Now()) {
    if (m.pid == PID_MMI && m.op == MAPI_WCTR_DEACTIVATE_ASER_IND) {
      // The reason is the first byte after the message header.
      EXPECT_EQ(m.at(sizeof(RtkMessage)), kWuiReasonEndKey);
    }
  }
  // The first "5" began editing the focused address field, so the held
  // "5" repeats there once before its release.
  size_t fives = 0;
  for (const Posted& p : Posts()) fives += p.event_class == kKitKeyClass && p.code == '5';
  EXPECT_EQ(fives, 2u);
  // The MMI's go to an address: the start event and the go, under the kit lock.
  ClearPosts();
  // Called directly on the test thread, so the posts are there when it returns and can be checked
  // without waiting.
  wui_GotoURL("http://127.0.0.1/page.wml");
  EXPECT_TRUE(HasPost(0, 1));
  EXPECT_EQ(LastUrl(), "http://127.0.0.1/page.wml");
  EndSession(0);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_DEACTIVATE_HSER_CNF));
  // The end command the session's end posts closes nothing a second time.
  EXPECT_EQ(Count(PID_MMI, MAPI_WCTR_DEACTIVATE_ASER_IND), 1u);
}

TEST_F(WctrProcess, ShutDownAnsweredAtOnceOrAfterTermination) {
  // WCTR has not been initialised at this point. There is nothing to end, so the reply comes
  // straight away.
  SendEmpty(PID_WCTR, MAPI_MEA_SHUT_DOWN_APPLI_REQ, PID_MEA);
  ASSERT_TRUE(WaitFor(PID_MEA, MAPI_MEA_SHUT_DOWN_APPLI_CNF));
  ASSERT_NO_FATAL_FAILURE(Init());
  SendEmpty(PID_WCTR, MAPI_MEA_SHUT_DOWN_APPLI_REQ, PID_MEA);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_SHUT_DOWN_ASER_IND));
  // Once initialised, WCTR passes the request on to the MMI and holds its reply back, so the count
  // stays at the earlier one until the termination below.
  EXPECT_EQ(Count(PID_MEA, MAPI_MEA_SHUT_DOWN_APPLI_CNF), 1u);
  SendEmpty(PID_WCTR, MAPI_WCTR_TERMINATE_HSER_REQ);
  ASSERT_TRUE(WaitFor(PID_MEA, MAPI_MEA_SHUT_DOWN_APPLI_CNF, 2));
  EXPECT_EQ(Count(PID_MMI, MAPI_WCTR_TERMINATE_HSER_CNF), 1u);
  ASSERT_TRUE(WaitState(s_wcr_Terminated));
}

TEST_F(WctrProcess, InactivityTimeOut) {
  // 0 is no valid time: the session start reports it, writes 120 back to the image and runs the
  // timer with that.
  SetInactivityMinutes(0);
  ASSERT_NO_FATAL_FAILURE(Init());
  StartSession(0);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_ACTIVATE_HSER_CNF));
  ASSERT_TRUE(WaitState(s_wcr_Activated));
  EXPECT_EQ(InactivityMinutes(), 120);
  EXPECT_TRUE(handset_testing::DefenceRecorder::Reported(0xC101030F));
  // 120 minutes * 60 seconds * 128 ticks = 921600. The margin of 2 allows for the tick under way.
  EXPECT_NEAR(static_cast<double>(RtkTimerExtractValue(WCTR_INACTIVITY_TIMER_IND)), 921600.0, 2.0);
  EndSession(0, 4);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_DEACTIVATE_HSER_CNF));
  EXPECT_EQ(RtkTimerExtractValue(WCTR_INACTIVITY_TIMER_IND), 0u);

  SetInactivityMinutes(1);
  StartSession(0);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_ACTIVATE_HSER_CNF, 2));
  // The timer starts after the answer: the clock moves once it runs.
  ASSERT_TRUE(WaitInactivityTimer([](uint32_t left) { return left >= 7600u; }));
  Advance(7000);
  // A start while it runs keeps the expiry; a stop and a start count anew.
  SendEmpty(PID_WCTR, WCTR_START_IT_ASER_REQ, PID_WNET);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // 7680 - 7000 leaves 680. Had the second start begun the time anew, about 7680 would be left and
  // the check would fail.
  EXPECT_LE(RtkTimerExtractValue(WCTR_INACTIVITY_TIMER_IND), 700u);
  SendEmpty(PID_WCTR, WCTR_STOP_IT_ASER_REQ, PID_WNET);
  SendEmpty(PID_WCTR, WCTR_START_IT_ASER_REQ, PID_WNET);
  EXPECT_TRUE(WaitInactivityTimer([](uint32_t left) { return left >= 7600u; }))
      << RtkTimerExtractValue(WCTR_INACTIVITY_TIMER_IND);
  // More than the 7680 ticks of the restarted timer, so it must run out.
  Advance(7700);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_DEACTIVATE_ASER_IND));
  for (const auto& m : MessageRecorder::Get().Now()) {
    if (m.op == MAPI_WCTR_DEACTIVATE_ASER_IND) {
      EXPECT_EQ(m.at(8), 4);
    }
  }
  // A suspend's answer comes after the expiry's handler has finished.
  SendEmpty(PID_WCTR, MAPI_WCTR_SUSPEND_HSER_REQ);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_SUSPEND_HSER_CNF));
  EXPECT_EQ(wctr_TerminateCause(), 6);
}

TEST_F(WctrProcess, PendingQueueKeepsPostsUntilTheKitStarts) {
  // Without SPA's answer the kit is not started, so the posts below have to wait in the queue.
  g_spa_silent = true;
  OwnNumberList(0);
  SendEmpty(PID_WCTR, MAPI_WCTR_INIT_HSER_REQ);
  ASSERT_TRUE(WaitFor(PID_SPA, MAPI_SPA_READ_REQ));
  ASSERT_TRUE(WaitState(s_wcr_Init));
  Post(5, 7);
  Post(5, 7);
  // Together with {5, 7} these ten make eleven different posts for ten places. Codes 100 to 108
  // fit, and 109 is the one refused.
  for (int16_t code = 100; code < 110; ++code) Post(6, code);
  // One duplicate dropped, the eleventh distinct post refused.
  for (int i = 0; i < 200 && !handset_testing::DefenceRecorder::Reported(0xC1030B09); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  size_t full = 0;
  for (const auto& d : handset_testing::DefenceRecorder::All())
    if (d.second == 0xC1030B09) {
      ++full;
      EXPECT_EQ(d.first, DIN3_NO_BLOCKING);
    }
  EXPECT_EQ(full, 1u);
  // Nothing has reached the kit so far; the posts are merely queued.
  EXPECT_FALSE(HasPost(5, 7));
  // The late answer lets the initialisation go on. By the time it is confirmed the queue has been
  // emptied into the kit.
  SpaReadAnswer(true);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_INIT_HSER_CNF));
  EXPECT_EQ(wctr_QueueLength(), 0);
  EXPECT_TRUE(wctr_StatusFlags() & kWctrQueueDrained);
  const auto posts = Posts();
  size_t fives = 0, sixes = 0;
  for (const Posted& p : posts) {
    fives += p.event_class == 5;
    sixes += p.event_class == 6;
  }
  EXPECT_EQ(fives, 1u);
  // Nine of class 6 and one of class 5 are the ten places of the queue.
  EXPECT_EQ(sixes, 9u);
  EXPECT_FALSE(HasPost(6, 109));
}

TEST_F(WctrProcess, ParameterCodes) {
  ASSERT_NO_FATAL_FAILURE(Init());
  defences_.Clear();
  uint8_t* profile = hfd2_30ReadBlockNameInRamImage(eep::kWapFirstProfileBlock);
  char* home = reinterpret_cast<char*>(profile + offsetof(eep::WapProfileBlock, homepage));
  // 7 + 74 = 81 characters fill the field completely, with no room for a NUL. The reader has to
  // stop at the field's width.
  const std::string h81 = "http://" + std::string(74, 'h');
  {
    std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
    std::memcpy(home, h81.data(), 81);
  }
  // Emptied first, so that the home page found there later must come from code 21.
  wcr_SetGotoUrl("");
  Param(16);  // nothing
  Param(21);  // reported, then the home page
  for (int i = 0; i < 200 && !handset_testing::DefenceRecorder::Reported(0xC1011705); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Compares the whole list, which also shows that code 16 reported nothing.
  EXPECT_EQ(handset_testing::DefenceRecorder::Codes(), std::vector<uint32_t>{0xC1011705});
  SendEmpty(PID_WCTR, MAPI_MEA_SHUT_DOWN_APPLI_REQ, PID_MEA);  // a reply to wait on
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_SHUT_DOWN_ASER_IND));
  EXPECT_EQ(wcr_GotoUrl(), h81);
  // An empty home page leaves the go-to URL as it is (the 81-byte field
  // holds no longer text).
  wcr_SetGotoUrl("http://kept");
  {
    std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
    std::memset(home, 0, 81);
  }
  // Neither code may replace the go-to URL while the home page is empty.
  Param(4);
  Param(9);
  SendEmpty(PID_WCTR, MAPI_MEA_SHUT_DOWN_APPLI_REQ, PID_MEA);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_SHUT_DOWN_ASER_IND, 2));
  EXPECT_EQ(wcr_GotoUrl(), "http://kept");
  // A cache reset posts the capabilities and proxy events.
  ClearPosts();
  Param(6);
  SendEmpty(PID_WCTR, MAPI_MEA_SHUT_DOWN_APPLI_REQ, PID_MEA);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_SHUT_DOWN_ASER_IND, 3));
  EXPECT_TRUE(HasPost(8, 0));
  EXPECT_TRUE(HasPost(40, 32));
  EXPECT_EQ(gv_WAPCapsChanged, 1);
}

// Counted in WNET's handler and read by the test thread, hence atomic. It is global because the
// installed step is a lambda without captures.
std::atomic<int> g_linger_expiries{0};

// MMS_PUSH_LINGER_TIMER's expiry in WNET runs the installed step, once.
TEST_F(WctrProcess, ThePushLingerTimerRunsTheInstalledStep) {
  ASSERT_NO_FATAL_FAILURE(Init());
  g_linger_expiries = 0;
  wnt_InstallPushLingerExpiry([] { ++g_linger_expiries; });
  RtkStartTimer(MMS_PUSH_LINGER_TIMER, Rtk06_3DetermineTaskNumber(PID_WNET), 90, 1);
  // One tick short of the 90: the step must not have run yet. The pause lets a wrong early expiry
  // show itself.
  Advance(89);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_linger_expiries.load(), 0);
  // Brings the total to 91, past the expiry at 90.
  Advance(2);
  for (int i = 0; i < 200 && g_linger_expiries.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(g_linger_expiries.load(), 1);
  // The installed step outlives the fixture, so it is removed here to keep it out of the tests
  // that follow.
  wnt_InstallPushLingerExpiry(nullptr);
}

TEST_F(WctrProcess, NetworkNotices) {
  ASSERT_NO_FATAL_FAILURE(Init());
  // A readable notice without an open socket posts nothing.
  ClearPosts();
  auto* n = static_cast<WnetPppNotificationInd*>(RtkGetMemory(sizeof(WnetPppNotificationInd)));
  std::memset(&n->socket, 0, sizeof(WnetPppNotificationInd) - sizeof(RtkMessage));
  n->socket = 99;
  n->type = 4;
  Send(PID_WNET, PID_WNET, WNET_PPP_NOTIFICATION_IND, n);
  // A remote close posts {23, socket}.
  n = static_cast<WnetPppNotificationInd*>(RtkGetMemory(sizeof(WnetPppNotificationInd)));
  std::memset(&n->socket, 0, sizeof(WnetPppNotificationInd) - sizeof(RtkMessage));
  n->socket = 99;
  n->type = 7;
  Send(PID_WNET, PID_WNET, WNET_PPP_NOTIFICATION_IND, n);
  // Both notices go to WNET in order. Once the post of the second is seen, the first has been
  // handled too, so its missing {21, 99} below means something.
  for (int i = 0; i < 200 && !HasPost(23, 99); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(HasPost(23, 99));
  EXPECT_FALSE(HasPost(21, 99));
  // Transactions: the connection timer keeps its first expiry, and stops at the end.
  SendEmpty(PID_WNET, WNET_TXN_STARTED_REQ, PID_WCTR);
  ASSERT_TRUE(WaitFor(PID_WCTR, WCTR_STOP_IT_ASER_REQ));
  // 3840 ticks are 30 seconds. About 2560 should remain of the first start; the second start must
  // not have set the timer back to its full time.
  Advance(3840);
  SendEmpty(PID_WNET, WNET_TXN_STARTED_REQ, PID_WCTR);
  ASSERT_TRUE(WaitFor(PID_WCTR, WCTR_STOP_IT_ASER_REQ, 2));
  EXPECT_LE(RtkTimerExtractValue(CONNECTION_TIMER), 2562u);
  EXPECT_GE(RtkTimerExtractValue(CONNECTION_TIMER), 2500u);
  SendEmpty(PID_WNET, WNET_TXN_ENDED_REQ, PID_WCTR);
  for (int i = 0; i < 200 && RtkTimerExtractValue(CONNECTION_TIMER) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(RtkTimerExtractValue(CONNECTION_TIMER), 0u);
  // The kit's transaction call: the bearer from the profile's connection
  // mode (CSD only here), then the start to WNET.
  {
    std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
    uint8_t& mode = hfd2_30ReadBlockNameInRamImage(eep::kWapFirstProfileBlock)[offsetof(eep::WapProfileBlock, bearer)];
    // Clears the two mode bits before setting the new mode, so the other bits of the byte stay as
    // they are. The shift is done before the OR.
    mode = static_cast<uint8_t>((mode & ~0x0C) | eep::kWapModeCsdOnly << eep::kWapModeShift);
  }
  wnt_DevNapTxnStarted(0, kWapBrowserNap, 1234);
  ASSERT_TRUE(WaitFor(PID_WCTR, WCTR_STOP_IT_ASER_REQ, 3));
  EXPECT_EQ(wnt_BearerInCom(), kWnetBearerCsd);
  wnt_DevNapTxnEnded(0, kWapBrowserNap, 1234);
  // A message without a row gets no answer.
  const size_t before = MessageRecorder::Get().Now().size();
  SendEmpty(PID_WNET, WCTR_2ND_WAPDEACTIV_HSER_IND, PID_WCTR);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The one extra message is the one just sent, as the hook records the test's own messages too.
  EXPECT_EQ(MessageRecorder::Get().Now().size(), before + 1);
}

TEST_F(WctrProcess, BearerModesOfTheProfile) {
  ASSERT_NO_FATAL_FAILURE(Init());
  uint8_t* profile = hfd2_30ReadBlockNameInRamImage(eep::kWapFirstProfileBlock);
  uint8_t& bearer = profile[offsetof(eep::WapProfileBlock, bearer)];
  // Changes the image directly, so the change handler is called by hand on the next line.
  bearer = static_cast<uint8_t>((bearer & ~0x0C) | eep::kWapModeCsdOnly << eep::kWapModeShift);
  wnt1_2SemChgeParamInd();
  EXPECT_EQ(v_wnt_GPRSAllowed, 5);
  EXPECT_EQ(wnt3_29WhichBearerIsStartedAsCSD(), 1);
  EXPECT_EQ(wnt3_27CheckBearerTypeOfCurrentProxy(), 3);
  // Clearing the two bits gives mode 0. The calls below read the profile afresh and follow without
  // the change handler.
  bearer = static_cast<uint8_t>(bearer & ~0x0C);
  EXPECT_EQ(wnt3_29WhichBearerIsStartedAsCSD(), 0);
  EXPECT_EQ(wnt3_27CheckBearerTypeOfCurrentProxy(), 2);
  EXPECT_EQ(wnt_ProfileBearerType(0, 0), 0);
  EXPECT_EQ(wnt_ProfileBearerType(0, 1), 1);
  EXPECT_EQ(wnt_ProfileBearerType(0, 2), 2);
}

}  // namespace

// The kit's access-point calls: the bearer list, the address records and
// the proxy security mode by access point, connection mode, GPRS failure,
// activity and transaction.
TEST_F(WctrProcess, AccessPointCallsOfTheKit) {
  ASSERT_NO_FATAL_FAILURE(Init());
  int16_t count = 0;
  const WnetKitBearer* list = wnt_DevGetBearers(&count);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(list[0].name, "GSM_GPRS");
  EXPECT_EQ(list[0].code, 1u);
  EXPECT_STREQ(list[1].name, "GSM_CSD");
  EXPECT_EQ(list[1].code, 2u);
  EXPECT_STREQ(list[2].name, "GSM_SMS");
  EXPECT_EQ(list[2].code, 8u);
  EXPECT_EQ(list[2].address_type, 3u);

  const char apn[] = "10.1.2.3";
  wap1_1WriteEeprom(TPW_APN, 0, reinterpret_cast<const uint8_t*>(apn), 0);
  uint8_t record[kWnetNapAddressBytes + 1];
  // Marks the record, so that bytes left alone can be recognised. The one byte beyond the record
  // must still hold 0xEE, or the call wrote too far.
  std::memset(record, 0xEE, sizeof record);
  wnt_DevNapGetAddress(kWnetBearerGprs, kWapBrowserNap, record);
  const uint8_t gprs[] = {4, 0, 0x36, 0x21, 10, 1, 2, 3, '.', '2', '.', '3', 0};
  EXPECT_EQ(std::memcmp(record, gprs, sizeof gprs), 0);
  EXPECT_EQ(record[kWnetNapAddressBytes], 0xEE);
  wnt_DevNapGetAddress(kWnetBearerSms, kWapBrowserNap, record);  // no own number
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[1], 3);
  EXPECT_EQ(record[4], 0);
  std::memset(record, 0xEE, sizeof record);
  // Not one of the three listed bearer codes, so the record has to stay untouched.
  wnt_DevNapGetAddress(5, kWapBrowserNap, record);
  EXPECT_EQ(record[0], 0xEE);
  EXPECT_EQ(wnt_DevSendDTMF(), -1);
  EXPECT_EQ(wnt_DevNapConflicts(0, 0, 1, 1), 0);

  struct Case {
    int bearer, nap;
    uint8_t mode;
    uint8_t gprs_error, allocated, nsapi;
    int result;
  };
  using eep::kWapModeCsdOnly, eep::kWapModeGprsOnly, eep::kWapModeGprsPreferred, eep::kWapModeNone;
  // Puts the profile's mode, the GPRS failure flag and the access point into the state of the case
  // before asking. All three are set each time, so a case does not depend on the one before it.
  auto run = [&](const Case& c) {
    SCOPED_TRACE(::testing::Message() << "bearer " << c.bearer << " nap " << c.nap << " mode " << int{c.mode}
                                      << " error " << int{c.gprs_error} << " allocated " << int{c.allocated}
                                      << " nsapi " << int{c.nsapi});
    {
      std::lock_guard<std::recursive_mutex> lock(hfd_ImageLock());
      uint8_t& b = hfd2_30ReadBlockNameInRamImage(eep::kWapFirstProfileBlock)[offsetof(eep::WapProfileBlock, bearer)];
      b = static_cast<uint8_t>((b & ~0x0C) | c.mode << eep::kWapModeShift);
    }
    gv_bGprsError = c.gprs_error;
    // Cases with an access point other than the e-mail client's set up the browser's. That
    // includes 0, whose results follow the browser's entry.
    WnetAccessPoint* ap = wnt_AccessPoint(c.nap == kEmailClientNap ? kEmailClientNap : kWapBrowserNap);
    ap->allocated = c.allocated;
    ap->nsapi = c.nsapi;
    EXPECT_EQ(wnt_DevGetProxySecurityMode(c.bearer, c.nap), c.result);
  };
  // For access point 1 and bearer 0, not allocated gives 4, allocated with nsapi 0 or 255 gives 2,
  // and nsapi 5 gives 3. For access point 0 the mode counts too: GPRS preferred gives the results
  // of GPRS only, but after a GPRS failure those of CSD only.
  const Case kIdle[] = {
      {1, 1, kWapModeGprsOnly, 0, 1, 1, 1},       {0, 1, kWapModeGprsOnly, 0, 0, 0, 4},
      {0, 1, kWapModeGprsOnly, 0, 1, 0, 2},       {0, 1, kWapModeGprsOnly, 0, 1, 255, 2},
      {0, 1, kWapModeGprsOnly, 0, 1, 5, 3},       {0, 2, kWapModeGprsOnly, 0, 1, 5, 0},
      {2, 0, kWapModeGprsOnly, 0, 1, 5, 0},       {0, 0, kWapModeGprsOnly, 0, 0, 5, 4},
      {0, 0, kWapModeNone, 0, 1, 5, 0},           {0, 0, kWapModeGprsOnly, 0, 1, 5, 3},
      {1, 0, kWapModeGprsOnly, 0, 1, 5, 1},       {0, 0, kWapModeGprsPreferred, 0, 1, 5, 3},
      {1, 0, kWapModeGprsPreferred, 1, 1, 5, 2},  {0, 0, kWapModeGprsPreferred, 1, 1, 5, 1},
      {1, 0, kWapModeCsdOnly, 0, 1, 5, 2},        {0, 0, kWapModeCsdOnly, 0, 1, 5, 1},
      {0, 0, kWapModeNone, 0, 1, 0, 0},           {1, 0, kWapModeGprsOnly, 0, 1, 0, 1},
      {0, 0, kWapModeGprsOnly, 0, 1, 0, 2},       {0, 0, kWapModeGprsPreferred, 1, 1, 0, 1},
      {0, 0, kWapModeGprsPreferred, 0, 1, 0, 2},  {1, 0, kWapModeGprsPreferred, 1, 1, 0, 2},
      {1, 0, kWapModeGprsPreferred, 0, 1, 0, 1},  {0, 0, kWapModeCsdOnly, 0, 1, 0, 1},
      {1, 0, kWapModeCsdOnly, 0, 1, 0, 2},
  };
  for (const Case& c : kIdle) run(c);
  // In a transaction a CSD bearer in use is 3.
  wnt_DevNapTxnStarted(0, kWapBrowserNap, 1234);
  ASSERT_TRUE(WaitFor(PID_WCTR, WCTR_STOP_IT_ASER_REQ));
  // Telling WCTR is the last thing WNET does at a transaction's start.
  ASSERT_TRUE(wnt_TransactionActive());
  // The first four rows gave 2 while idle and now give 3. The last row is a GPRS one and keeps its
  // 3.
  const Case kInTransaction[] = {
      {1, 0, kWapModeCsdOnly, 0, 1, 5, 3},       {1, 0, kWapModeGprsPreferred, 1, 1, 5, 3},
      {1, 0, kWapModeGprsPreferred, 1, 1, 0, 3}, {1, 0, kWapModeCsdOnly, 0, 1, 0, 3},
      {0, 0, kWapModeGprsOnly, 0, 1, 5, 3},
  };
  for (const Case& c : kInTransaction) run(c);
  // A global that the fixture does not reset, so it is cleared here for the following tests.
  gv_bGprsError = 0;
}

// ---- Downloads through the device plug-in calls ----------------------------

class WctrPlugins : public WctrProcess {
 protected:
  void SetUp() override {
    WctrProcess::SetUp();
    if (HasFatalFailure()) return;
    // Frees the download places, so the handles of a test start at 1 again.
    wctr_ResetPlugins();
    ASSERT_TRUE(media_.ok());
    // The sound and picture files are generated by a Python script into this test's own temporary
    // directory.
    handset_testing::RunTool(media_.path(), {MEDIA_PYTHON, MAKE_MEDIA_PY, media_.path()});
  }
  void TearDown() override {
    // The downloads and the free-space function are dropped before the base class stops the
    // kernel.
    wctr_ResetPlugins();
    wctr_SetFreeSpace(nullptr);
    WctrProcess::TearDown();
  }
  std::string Media(const char* name) const { return handset_testing::ReadWholeFile(media_.path() + "/" + name); }
  // The whole download in pieces of at most 20 bytes; the handle, or 0.
  static int Download(const std::string& bytes, const char* mime, const char* uri) {
    // Announces the full size first, as the end call fails if the data does not add up to it. A
    // file of 45 bytes would then go in as 20, 20 and 5.
    const int h = wctr_DevPluginDataBegin(static_cast<int32_t>(bytes.size()), mime, uri, nullptr);
    if (h == 0) return 0;
    for (size_t at = 0; at < bytes.size(); at += 20) {
      const size_t n = std::min<size_t>(20, bytes.size() - at);
      if (wctr_DevPluginData(h, bytes.data() + at, static_cast<int32_t>(n)) != 1) return 0;
    }
    return wctr_DevPluginDataEnd(h) == 1 ? h : 0;
  }
  // Returns the causes in the order the failures were sent, so a test can compare the whole
  // sequence.
  static std::vector<uint8_t> FailCauses() {
    std::vector<uint8_t> causes;
    for (const auto& m : MessageRecorder::Get().Now())
      if (m.pid == PID_MMI && m.op == MAPI_WCTR_DOWNLOAD_FAIL_IND) causes.push_back(m.at(8));
    return causes;
  }

  handset_testing::TempDir media_{"wctr-media"};
};

TEST_F(WctrPlugins, TheTablesAnswerTheKit) {
  int external = -1;
  EXPECT_EQ(wctr_DevGetPluginType("image/gif", &external), 1);
  EXPECT_EQ(external, 1);
  EXPECT_EQ(wctr_DevGetPluginType("application/vnd.rireride/mmc-xml", &external), 0);
  EXPECT_EQ(wctr_DevGetPluginType("audio/midi; charset=x", &external), 0);
  EXPECT_EQ(wctr_DevPluginFindMimeType("application/vnd.rireride/mmc-xml"), 7);
  // Pictures are known to wctr_DevGetPluginType as external and are not among the eight types
  // listed here.
  EXPECT_EQ(wctr_DevPluginFindMimeType("image/gif"), -1);
  EXPECT_EQ(wctr_DevPluginGetMimeCount(), 8);
  EXPECT_STREQ(wctr_DevPluginGetMimeType(3), "audio/midi");
  EXPECT_EQ(wctr_DevPluginGetMimeType(8), nullptr);
  EXPECT_EQ(wctr_DevPluginGetMimeFlags(6), 0x808u);
  EXPECT_EQ(wctr_DevPluginGetMimeFlags(7), 0x800u);
  // The index after the last type: the name is null and the flags read 1.
  EXPECT_EQ(wctr_DevPluginGetMimeFlags(8), 1u);
  // The title is the last part of the path without its ending. With no slash, or nothing before
  // the dot, it becomes "default", and a long one is cut to 47 characters.
  EXPECT_EQ(wctr_TitleOfUri("http://h/a/pre-tone.mid"), "pre-tone");
  EXPECT_EQ(wctr_TitleOfUri("tone.mid"), "default");
  EXPECT_EQ(wctr_TitleOfUri("http://h/a/.mid"), "default");
  EXPECT_EQ(wctr_TitleOfUri("http://h/a/" + std::string(60, 'n') + ".gif"), std::string(47, 'n'));
}

TEST_F(WctrPlugins, MelodiesAreCheckedAndClassified) {
  struct Case {
    const char* file;
    const char* mime;
    const char* uri;
    uint8_t type;
  };
  // The same file is a preset melody when its name in the address begins with "pre-". Parameters
  // after the semicolon do not disturb the type, and a damaged file still downloads but is classed
  // as kWdnNone.
  const Case cases[] = {
      {"tone.mid", "audio/midi", "http://h/m/tone.mid", kWdnMidi},
      {"tone.mid", "audio/mid", "http://h/m/pre-tone.mid", kWdnMidiPreset},
      {"two.mid", "audio/x-midi; charset=none", "http://h/m/duet.mid", kWdnMidi},
      {"cut.mid", "audio/midi", "http://h/m/cut.mid", kWdnNone},
      // Either melody format passes the check for both types.
      {"tone.mid", "application/vnd.smaf", "http://h/m/s.mmf", kWdnSmaf},
      {"one.gif", "application/vnd.smaf", "http://h/m/s.mmf", kWdnNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.file << " as " << c.mime);
    const int h = Download(Media(c.file), c.mime, c.uri);
    ASSERT_NE(h, 0);
    EXPECT_EQ(gv_WDnType, c.type);
    WctrSoundPreview sound{};
    WctrDownloadData keep;
    // keep shares ownership of the data, so the bytes can still be read after the download has
    // been destroyed.
    ASSERT_TRUE(wcr_SoundPreview(&sound, &keep));
    EXPECT_EQ(sound.size, Media(c.file).size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sound.data), sound.size), Media(c.file));
    // Cleared for each case, so the wait below cannot be satisfied by the message of an earlier
    // one.
    MessageRecorder::Get().Clear();
    wctr_DevPluginExecute(h);
    // Destroyed straight after the execute, so the message to the MMI must not depend on the
    // download still being there.
    wctr_DevPluginDestroy(h);
    ASSERT_TRUE(WaitFor(PID_MMI, c.type == kWdnNone ? MAPI_WCTR_DOWNLOAD_FAIL_IND : MAPI_WCTR_DOWNLOAD_SUCCESS_IND));
    EXPECT_EQ(wctr_DownloadOf(h), nullptr);
    // The preview still holds the data after the kit let it go.
    EXPECT_EQ(keep.get()[0], static_cast<uint8_t>(Media(c.file)[0]));
  }
  // A SMAF file whose chunks fit its length passes; one cut short does not.
  std::string smaf = std::string("MMMD") + std::string("\0\0\0\x12", 4) + "CNTI" + std::string("\0\0\0\x02", 4) +
                     "ab" + "OPDA" + std::string("\0\0\0\0", 4);
  // The length 0x12 is 18: a chunk of 8 + 2 bytes and an empty one of 8. With the 8 bytes in front
  // the file has 26, and with 3 fewer the last chunk is incomplete.
  EXPECT_TRUE(wctr_SmafWhole(reinterpret_cast<const uint8_t*>(smaf.data()), smaf.size()));
  EXPECT_FALSE(wctr_SmafWhole(reinterpret_cast<const uint8_t*>(smaf.data()), smaf.size() - 3));
}

TEST_F(WctrPlugins, PicturesAreClassifiedByTheirFrames) {
  struct Case {
    const char* file;
    uint8_t type;
  };
  for (const Case c : {Case{"one.gif", kWdnGif}, Case{"two.gif", kWdnGifAnimated}}) {
    SCOPED_TRACE(c.file);
    const int h = Download(Media(c.file), "image/gif", "http://h/p/sunset.gif");
    ASSERT_NE(h, 0);
    EXPECT_EQ(gv_WDnType, c.type);
    WctrImagePreview image{};
    WctrDownloadData keep;
    ASSERT_TRUE(wcr_ImagePreview(&image, &keep));
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 30);
    // The position is that of a picture centred on (64, 55): half of 40 and half of 30 are taken
    // off.
    EXPECT_EQ(image.x, 64 - 20);
    EXPECT_EQ(image.y, 55 - 15);
    EXPECT_STREQ(image.name, "sunset");
    wctr_DevPluginDestroy(h);
  }
  // Data that is no picture is not offered.
  const int h = Download("not a gif at all", "image/gif", "http://h/p/x.gif");
  // The transfer itself succeeds and gives a handle. It is the check of the contents at the end
  // that leaves the type at kWdnNone.
  ASSERT_NE(h, 0);
  EXPECT_EQ(gv_WDnType, kWdnNone);
  wctr_DevPluginDestroy(h);
}

TEST_F(WctrPlugins, RefusalsAreToldToTheMmi) {
  EXPECT_EQ(wctr_DevPluginDataBegin(static_cast<int32_t>(kWctrDownloadMax + 1), "audio/midi", "http://h/big.mid", nullptr),
            0);
  // A size of -1, which is no known length, is refused as a content failure.
  EXPECT_EQ(wctr_DevPluginDataBegin(-1, "audio/midi", "http://h/chunked.mid", nullptr), 0);
  EXPECT_EQ(wctr_DevPluginDataBegin(10, "text/html", "http://h/page.html", nullptr), 0);
  wctr_SetFreeSpace([](uint32_t* bytes) {
    *bytes = 100;
    return 0;
  });
  // One byte more than the 100 that are free.
  EXPECT_EQ(wctr_DevPluginDataBegin(101, "image/png", "http://h/p.png", nullptr), 0);
  wctr_SetFreeSpace(nullptr);
  // Eleven bytes of an announced ten drop the download.
  const int h = wctr_DevPluginDataBegin(10, "audio/midi", "http://h/m.mid", nullptr);
  ASSERT_NE(h, 0);
  // The download is given up here, so the next two calls find nothing under the handle and fail
  // without telling the MMI again.
  EXPECT_EQ(wctr_DevPluginData(h, "0123456789A", 11), 0);
  EXPECT_EQ(wctr_DevPluginData(h, "0", 1), 0);
  EXPECT_EQ(wctr_DevPluginDataEnd(h), 0);
  // Fewer bytes than announced fail at the end.
  const int short_one = wctr_DevPluginDataBegin(10, "audio/midi", "http://h/m.mid", nullptr);
  ASSERT_NE(short_one, 0);
  EXPECT_EQ(wctr_DevPluginData(short_one, "0123", 4), 1);
  EXPECT_EQ(wctr_DevPluginDataEnd(short_one), 0);
  EXPECT_FALSE(wctr_DownloadInProgress());
  // A whole response offered is refused.
  EXPECT_EQ(wctr_ContentTypeOf("Server: x\r\nContent-Type:  audio/midi; charset=utf-8\r\n"), "audio/midi");
  EXPECT_EQ(wctr_DevHTTPResponseStart(1, 200, "http://h/m.mid", "Content-Type: audio/midi; charset=utf-8\r\n"), 0);
  EXPECT_EQ(wctr_DevHTTPResponseData(1, "x", 1), 0);
  wctr_DevHTTPResponseEnd(1, 1, 200);
  // Seven refusals, one message each: four at the begin call, one for too much data, one for too
  // little, and one for the offered response.
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_DOWNLOAD_FAIL_IND, 7));
  EXPECT_EQ(FailCauses(), (std::vector<uint8_t>{kWctrFailTooLarge, kWctrFailContent, kWctrFailContent, kWctrFailNoSpace,
                                                kWctrFailContent, kWctrFailContent, kWctrFailContent}));
}

TEST_F(WctrPlugins, ThreeAtOnceAndAnEmptyOne) {
  const int a = wctr_DevPluginDataBegin(0, "audio/imelody", "http://h/a.imy", nullptr);
  const int b = wctr_DevPluginDataBegin(5, "text/x-imelody", "http://h/b.imy", nullptr);
  const int c = wctr_DevPluginDataBegin(5, "image/png", "http://h/c.png", nullptr);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({1, 2, 3}));
  // There are three places, and all are taken. Even the download of size 0 holds one until it is
  // destroyed.
  EXPECT_EQ(wctr_DevPluginDataBegin(5, "image/png", "http://h/d.png", nullptr), 0);
  ASSERT_EQ(wctr_DevPluginDataEnd(a), 1);
  EXPECT_EQ(gv_WDnType, kWdnImelody);
  ASSERT_NE(wctr_DownloadOf(a), nullptr);
  // An empty download still has a buffer, with a zero as its first byte, so reading it as text
  // works.
  EXPECT_EQ(wctr_DownloadOf(a)->data.get()[0], 0);
  for (int h : {a, b, c}) wctr_DevPluginDestroy(h);
  // Handle 1 is free again after the destroy calls and is given out anew.
  EXPECT_EQ(wctr_DevPluginDataBegin(5, "image/png", "http://h/d.png", nullptr), 1);
}

TEST_F(WctrPlugins, ExecutionWaitsWhileTheSessionIsSuspended) {
  ASSERT_NO_FATAL_FAILURE(Init());
  StartSession(0);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_ACTIVATE_HSER_CNF));
  SendEmpty(PID_WCTR, MAPI_WCTR_SUSPEND_HSER_REQ);
  ASSERT_TRUE(WaitState(s_wcr_Suspended));
  const int h = Download(Media("tone.mid"), "audio/midi", "http://h/m/tone.mid");
  ASSERT_NE(h, 0);
  // Removes what the start of the session recorded, so the count of success messages below belongs
  // to this download.
  MessageRecorder::Get().Clear();
  wctr_DevPluginExecute(h);
  // The execute was not carried out: the handle is kept and a timer limits how long it waits for
  // the browser to return.
  EXPECT_EQ(wctr_PluginWaitingHandle(), h);
  const uint32_t left = RtkTimerExtractValue(WCTR_WAIT_FOR_REACTIVATE_BROWSER_TIMER_IND);
  EXPECT_GT(left, 0u);
  EXPECT_LE(left, kWctrReactivateWaitTicks + 1);  // the tick under way counts
  // Time for a message to turn up that should not be sent while suspended.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Count(PID_MMI, MAPI_WCTR_DOWNLOAD_SUCCESS_IND), 0u);
  // Back in the browser, the kit's next execute shows it.
  SendEmpty(PID_WCTR, MAPI_WCTR_REACTIVATE_ASER_REQ);
  ASSERT_TRUE(WaitState(s_wcr_Activated));
  wctr_DevPluginExecute(h);
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_DOWNLOAD_SUCCESS_IND));
  EXPECT_EQ(wctr_PluginWaitingHandle(), 0);
  EXPECT_EQ(gv_PlugIn, 1);
}

TEST_F(WctrPlugins, APushAlertReachesTheMmiCut) {
  const std::string title(700, 't');
  wctr_DevNotifyOn('H', 1, title.c_str(), "http://push.example/news");
  ASSERT_TRUE(WaitFor(PID_MMI, MAPI_WCTR_PUSH_MSG_NOTIFY_IND));
  for (const auto& m : MessageRecorder::Get().Now()) {
    if (m.op != MAPI_WCTR_PUSH_MSG_NOTIFY_IND) continue;
    EXPECT_EQ(m.length(), 1044);
    EXPECT_EQ(RtkPidOf(m.tx()), 56);
    EXPECT_EQ(m.at(8), 3);
    EXPECT_EQ(m.at(9), 'H');
    // 623 of the 700 characters are kept. From offset 11 they end at 633 with the NUL at 634,
    // clear of the address text at 636.
    EXPECT_EQ(m.text(11), std::string(623, 't'));
    EXPECT_EQ(m.text(636), "http://push.example/news");
  }
}
