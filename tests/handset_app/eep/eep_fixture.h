// A private root folder with the board and its devices on the virtual
// clock and the system log, and a small kernel: task 8 hosts FMM (process
// 14), task 1 recorders standing for ENV (process 3), which also sends the
// test's requests, and for the SIM profile process SPI (26). Defences are
// recorded, never acted on. Nothing of the hardware layer runs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "handset_app/din/watchdog.h"

#include "handset_app/eep/fmm/file_backend.h"
#include "handset_app/eep/fmm/fmm.h"
#include "handset_app/eep/fmm/fmm_services.h"
#include "handset_app/eep/fmm/fmm_writer.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/hfd/save_completion.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/devices/board_devices.h"
#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

// Short names for the recorder, which is shared by the whole process; SetUp clears it, so a test
// sees its own reports alone.
inline std::vector<std::pair<uint8_t, uint32_t>> Defences() { return handset_testing::DefenceRecorder::All(); }
inline bool Reported(uint32_t code) { return handset_testing::DefenceRecorder::Reported(code); }
inline void ClearDefences() { handset_testing::DefenceRecorder::Clear(); }

namespace eep_testing {

struct Answer {
  RtkMessageId op;
  std::vector<uint8_t> bytes;  // the whole message, header included
};

// The folder or file as it lies under the test's private root. It follows the root in force, so it
// is worked out at each call and not kept.
inline std::string EepPath(const std::string& file = "") {
  return plat::fs::Map("/data/eep") + (file.empty() ? "" : "/" + file);
}

class EepFixture : public ::testing::Test {
 protected:
  // One bit for each section, from bit 0 up. With 3 sections it would be 0b111. The shift is 64
  // bits wide, so the count has to stay below 64.
  static constexpr uint64_t kAllSections = (1ull << eep::kSectionCount) - 1;

  // The order matters: the root folder comes first because the later steps place their files in
  // it, and the clock is made virtual before the board starts. The two empty hooks swallow stop
  // and reset requests. The store's state and both recorders are global and are emptied last.
  void SetUp() override {
    temp_root_ = std::make_unique<handset_testing::TempRoot>("eep-test");
    ASSERT_TRUE(temp_root_->ok()) << temp_root_->error();
    std::string err;
    plat::board::Clock::SetVirtual(true);
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    plat::os::SetInitRequestHook([](plat::os::InitRequest) {});
    plat::board::SetBoardResetHook([](const char*) {});
    ASSERT_GE(plat::os::SyslogdStart({"/sbin/syslogd", "-n"}), 0);
    eep::FmmForget();
    ClearDefences();
    handset_testing::MessageRecorder::Get().Clear();
  }
  // Undoes SetUp roughly backwards. The kernel stops first, so that no task still uses the store
  // while it is forgotten, and the root folder goes last, once nothing has files open in it. The
  // backend and services are put back because a test may have replaced them.
  void TearDown() override {
    if (kernel_) StopKernel();
    eep::FmmForget();
    eep::FmmUseBackend(eep::FileSectionBackend());
    eep::FmmResetServices();
    wdt_Close();
    plat::os::SyslogdStop();
    plat::board::SetBoardResetHook(nullptr);
    plat::os::SetInitRequestHook(nullptr);
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    temp_root_.reset();
  }

  // Lines of the system log logged under `ident`, without stamp and host.
  static std::vector<std::string> LogLines(const std::string& ident) {
    std::vector<std::string> out;
    std::ifstream in(plat::os::SyslogPath());
    // The blank in front and the colon behind keep one ident from matching inside a longer one: "
    // RTK: " is not found in " XRTK: ".
    std::string line, tag = " " + ident + ": ";
    while (std::getline(in, line)) {
      auto at = line.find(tag);
      if (at != std::string::npos) out.push_back(line.substr(at + tag.size()));
    }
    return out;
  }

  void StartKernel() {
    RtkInitWithTables(Tables());
    // Tells TearDown that there is a kernel to stop. StopKernel clears it, so a test may also stop
    // the kernel itself.
    kernel_ = true;
  }
  void StopKernel() {
    RtkStop();
    RtkCloseTimerDevice();
    kernel_ = false;
  }

  // Boots the store without a kernel, as FMM's start and init steps do.
  static void BootDirect() {
    eep::FmmOpenFiles();
    eep::FmmInitParams(kAllSections);
  }
  // Drops what the store holds in memory and loads it again from the files, so afterwards a test
  // sees only what had really been written.
  static void Reboot() {
    eep::FmmForget();
    BootDirect();
  }

  // Sends a request from "ENV" with the given parameter bytes.
  static void Send(RtkMessageId op, const std::vector<uint8_t>& params) {
    // 8 bytes of message header and the parameters behind it. The size is 16 bits wide, so at most
    // 65527 parameter bytes fit.
    void* m = RtkGetMemory(static_cast<uint16_t>(8 + params.size()));
    if (!params.empty()) std::memcpy(RtkParams(static_cast<RtkMessage*>(m)), params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, eep::kPidEnv), RtkAddress(0, eep::kPidFmm), op, m);
  }
  // Parameter bytes that begin with a 16-bit id in the machine's own byte order: on a
  // little-endian host, id 0x0102 with {5} gives 02 01 05.
  static std::vector<uint8_t> Id(uint16_t id, std::vector<uint8_t> more = {}) {
    std::vector<uint8_t> p(2 + more.size());
    std::memcpy(p.data(), &id, 2);
    std::copy(more.begin(), more.end(), p.begin() + 2);
    return p;
  }
  // Start mode 0 and the init of every section, through messages.
  void BootByMessage() {
    Send(MOBI_FMM_INIT_START_MODE_IND, {0, 0, 0, 0});
    // The section mask travels as two 32-bit words, the high one first. 0x1F and 0xFFFFFFFF
    // together set 5 + 32 = 37 bits, sections 0 to 36.
    const uint32_t hi = 0x1F, lo = 0xFFFFFFFF;
    std::vector<uint8_t> p(8);
    std::memcpy(p.data(), &hi, 4);
    std::memcpy(p.data() + 4, &lo, 4);
    Send(MOBI_FMM_INIT_PARAM_REQ, p);
    ASSERT_TRUE(WaitAnswer(MOBI_FMM_INIT_PARAM_CNF));
  }
  // Everything sent before is served once this returns.
  void Sync() {
    Send(MOBI_FMM_INIT_SPEECH_REQ, {});
    ASSERT_TRUE(WaitAnswer(MOBI_FMM_INIT_SPEECH_CNF));
  }

  // Waits (real time, bounded) for the next unread answer `op`.
  bool WaitAnswer(RtkMessageId op, Answer* out = nullptr) {
    const auto got = handset_testing::MessageRecorder::Get().WaitUntil([&](const auto& all) {
      for (size_t i = 0; i < all.size(); ++i)
        if (all[i].op == op && !read_.count(i)) return true;
      return false;
    });
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i].op != op || read_.count(i)) continue;
      if (out != nullptr) *out = {got[i].op, got[i].bytes};
      read_.insert(i);
      return true;
    }
    return false;
  }
  // The messages not yet taken, in order of arrival. Looking does not mark them as read, so
  // WaitAnswer can still return them.
  std::vector<RtkMessageId> Ops() {
    const auto got = handset_testing::MessageRecorder::Get().Now();
    std::vector<RtkMessageId> ops;
    for (size_t i = 0; i < got.size(); ++i)
      if (!read_.count(i)) ops.push_back(got[i].op);
    return ops;
  }

  // Polls (real time, bounded) until pred() holds.
  template <typename Pred>
  static bool Eventually(Pred pred) {
    // 2000 rounds of 5 ms, about 10 s at most, with one last check after the final sleep. This is
    // real time, since the tasks run on real threads.
    for (int i = 0; i < 2000; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
  }

  // Moves the virtual clock only; no real time passes.
  static void Advance(int ms) { plat::board::Clock::Advance(ms * plat::board::kMillis); }

 private:
  static void* FmmTask(void*) {
    uint8_t n;
    // The process instance has to exist before the loop starts to hand it messages.
    Rtk05_3CreateProcessInstance(eep::kPidFmm, &n);
    RtkTaskLoop(&kDescriptors[0]);
    return nullptr;
  }

  // Kernel tables point at one another and are used while the tasks run, so they are static and
  // not members of a single test's fixture.
  static inline RtkFsmControl fsm_{};
  using Env = handset_testing::RecordingTask<1, eep::kPidEnv, eep::kPidSpi>;
  static inline const RtkProcessRecord kFmmRecords[] = {
      {&fsm_, nullptr, s_fmm_InitState, kRtkStateMachine, eep::kPidFmm}};
  static inline const RtkTaskDescriptor kDescriptors[] = {{kFmmRecords, eep::kFmmTask, eep::kFmmTask, 1}};
  static constexpr uint8_t kProcessCount = eep::kPidSpi + 1;
  // The position is the process id: 3 is ENV, 14 FMM and 26 SPI, which makes 27 entries. The empty
  // entries have to stay, or the later ids would move.
  static inline const RtkProcessIndex kProcesses[kProcessCount] = {
      {}, {}, {}, Env::Of(eep::kPidEnv), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {&kDescriptors[0], 0},
      {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, Env::Of(eep::kPidSpi),
  };
  // The position is the task number. Tasks without a function only fill the gap, so that FMM's
  // task comes to stand at 8.
  static inline const RtkTaskDefinition kTasks[] = {
      {"Task0", 1, 4096, nullptr, 0xFD, 0xFF},
      Env::Definition("RtkTask1", 70),
      {"RtkTask2", 1, 4096, nullptr, 0xFF, 0xFF},
      {"RtkTask3", 1, 4096, nullptr, 0xFF, 0xFF},
      {"RtkTask4", 1, 4096, nullptr, 0xFF, 0xFF},
      {"RtkTask5", 1, 4096, nullptr, 0xFF, 0xFF},
      {"RtkTask6", 1, 4096, nullptr, 0xFF, 0xFF},
      {"RtkTask7", 1, 4096, nullptr, 0xFF, 0xFF},
      {"RtkTask8", 63, 65536, FmmTask, 0xFF, 0xFF},
  };
  static RtkKernelTables Tables() {
    // The 9 has to match the number of rows in kTasks.
    return handset_testing::KernelTables(kTasks, 9, kProcesses, kProcessCount).Timers();
  }

  std::unique_ptr<handset_testing::TempRoot> temp_root_;
  // Takes the defence reports for as long as the fixture lives.
  handset_testing::DefenceRecorder defences_;
  bool kernel_ = false;
  std::set<size_t> read_;  // the records WaitAnswer took
};

}  // namespace eep_testing
