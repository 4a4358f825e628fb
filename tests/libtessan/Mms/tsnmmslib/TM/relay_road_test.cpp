// The engine's whole transport against the MMS relay: the transaction
// manager, MM1, the toolkit interface, the transport adapter and the HTTP
// client over loopback to tools/mms_relay. A message sent from 4711 is
// confirmed and marked sent; the relay's notification for 4712 (taken from
// the message centre socket the relay writes to) is pushed into the same
// engine, which fetches the message into the inbox and answers it; tshark
// reads every PDU from the relay's capture.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libtessan/Mms/httplib/srce/http.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_settings.h"
#include "libtessan/Mms/tsnmmslib/TM/tm.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "libtessan/Mms/tsnmmslib/network/netif.h"
#include "tests/libtessan/Mms/tsnmmslib/mm/mm_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/spawn.h"
#include "tests/support/text_match.h"

namespace {

using mm_testing::Bytes;

// The hooks installed in SetUp capture nothing, so what they record has to live at file scope. It
// outlives each fixture, which is why SetUp clears the queues before the engine starts.
std::deque<int32_t> g_slots;
// A timer the engine asked for. When Drive fires it, the record goes back as the event's owner and
// the id as its value.
struct Timer {
  EngineRequest* record;
  uint32_t id;
};
std::vector<Timer> g_timers;
// Not reset by SetUp, so a later test gets fresh ids. Counting from 1 keeps 0 from being handed
// out as an id.
uint32_t g_next_timer = 1;
// The hooks read this when they are called, not when they are installed, so a test can point the
// engine at another relay after SetUp.
std::string g_url;
// A token request held until Drive answers it. The strings are copies because the hook's pointers
// are used again only after the hook has returned.
struct TokenAsk {
  uint32_t kind;
  uint32_t number;
  std::string url;
  std::string type;
  uint32_t length;
};
std::vector<TokenAsk> g_asks;
std::string g_delivered;

// The message centre's control socket as the relay uses it: one
// "deliver EXT HEX" line per connection, answered "ok".
class MessageCentre {
 public:
  // The socket is bound and listening before the thread starts, so when ok() is true a client can
  // connect at once. On failure no thread exists and the destructor has only the descriptor to
  // close.
  explicit MessageCentre(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0;
    // Started from the constructor's body, when the mutex and the line list, although declared
    // after the thread, have already been constructed.
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: the shutdown wakes an accept that is blocking, the join waits until Serve
  // has returned, and only then is the descriptor closed, so Serve cannot call accept on a number
  // that was closed or reused.
  ~MessageCentre() {
    stop_ = true;
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }
  // Returns a copy taken under the lock, since the serving thread may append while the test looks
  // at the lines.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(mu_);
    return lines_;
  }

 private:
  // Handles one connection at a time, reading byte by byte up to the newline or the end of input.
  // The line is stored without its newline.
  void Serve() {
    while (!stop_) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string line;
      char ch = 0;
      while (read(c, &ch, 1) == 1 && ch != '\n') line += ch;
      {
        // The line is stored before "ok" is written, so once the relay has its answer the test can
        // already see the line. The lock is given up before the write.
        std::lock_guard<std::mutex> hold(mu_);
        lines_.push_back(line);
      }
      const char answer[] = "ok\n";
      (void)!write(c, answer, sizeof answer - 1);
      close(c);
    }
  }
  std::string path_;
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// Keeps the low byte of each 16-bit unit, which is right for the ASCII texts used here and not for
// wider characters. A null pointer gives an empty string.
std::string Utf8Of(const uint16_t* t) {
  std::string s;
  for (; t != nullptr && *t != 0; ++t) s += static_cast<char>(*t);
  return s;
}

// Takes two digits per byte, so "8c82" gives 0x8C 0x82. A single digit left at the end is ignored,
// and a pair that does not start as a number makes std::stoul throw.
Bytes FromHex(const std::string& hex) {
  Bytes b;
  for (size_t k = 0; k + 1 < hex.size(); k += 2) b.push_back(static_cast<uint8_t>(std::stoul(hex.substr(k, 2), nullptr, 16)));
  return b;
}

// The MMS PDU of a one-segment WAP push DELIVER: user data after the UDH,
// then the WSP push header.
Bytes PushedPdu(const Bytes& tpdu) {
  // Index 0 is the first octet of the DELIVER and index 1 the sender address length, counted in
  // digits. The at() calls throw on a TPDU that is too short instead of reading past it.
  size_t at = 1;
  const size_t digits = tpdu.at(at);
  // Skips the length and type octets, the digits packed two to an octet, the protocol and coding
  // octets and the 7-octet timestamp. With 4 digits that is 2+2+2+7 = 13, so the user data length
  // is read at index 14; with 5 digits the address takes 3 octets and it is read at 15.
  at += 2 + (digits + 1) / 2 + 2 + 7;
  const size_t udl = tpdu.at(at++);
  // The length is used as a count of bytes, which holds for 8-bit user data but would not for
  // packed 7-bit text.
  const Bytes ud(tpdu.begin() + static_cast<long>(at), tpdu.begin() + static_cast<long>(at + udl));
  // The first user data byte gives the length of the UDH behind it. With a UDH of 6 bytes the push
  // starts at 7, its headers length is at 9 and the headers begin at 10. That length is read as a
  // single byte, so it must be below 128.
  size_t p = 1 + ud.at(0);
  p += 2;  // transaction id, PDU type 6
  const size_t headers = ud.at(p++);
  p += headers;
  return Bytes(ud.begin() + static_cast<long>(p), ud.end());
}

// Runs the engine on the test's thread while the relay runs as a process of its own and the
// message centre on a second thread. Nothing in the engine moves unless Drive is called.
class RelayRoad : public mm_testing::MessageStore {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    ASSERT_TRUE(dir_.ok());
    state_ = dir_.path() + "/state";
    std::filesystem::create_directories(state_);
    // The message centre has to be listening before the relay is started with the same socket
    // path.
    centre_ = std::make_unique<MessageCentre>(dir_.path() + "/smsc.sock");
    ASSERT_TRUE(centre_->ok());
    relay_.Start({"/usr/bin/python3", MMS_RELAY, "serve", "--state", state_, "--lines",
                  "4711,4712", "--smsc", dir_.path() + "/smsc.sock"},
                 dir_.path() + "/relay.out", dir_.path() + "/relay.err");
    // Waits at most 200 times 50 ms, 10 seconds. Running out is not reported here: the check for
    // an empty URL below does that and shows the relay's error output.
    for (int i = 0; i < 200 && !std::filesystem::exists(state_ + "/mms-relay.ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_url = handset_testing::ReadWholeFile(state_ + "/mms-relay.url");
    ASSERT_FALSE(g_url.empty()) << handset_testing::ReadWholeFile(dir_.path() + "/relay.err");
    // Drops the line end after the URL. The check above must come first, because pop_back on an
    // empty string is undefined.
    g_url.pop_back();
    g_slots.clear();
    g_timers.clear();
    g_asks.clear();
    g_delivered.clear();
    MmsDeviceOps ops;
    // Only queues the slot. Drive processes it later, so the engine is not entered again from
    // inside its own call.
    ops.DevicePostRTOSMessage = [](int32_t slot) { g_slots.push_back(slot); };
    // The requested duration is ignored: Drive fires the timer in the next round that has no token
    // request waiting, which keeps the pacing from slowing the test.
    ops.DeviceMMSCreateTimer = [](uint32_t, uint8_t, EngineRequest* r) -> uint32_t {
      g_timers.push_back({r, g_next_timer});
      return g_next_timer++;
    };
    // A timer that Drive has already fired is no longer in the list, and killing it does nothing.
    ops.DeviceMMSKillTimer = [](uint32_t id) {
      for (auto it = g_timers.begin(); it != g_timers.end(); ++it) {
        if (it->id == id) {
          g_timers.erase(it);
          break;
        }
      }
      return 0;
    };
    ops.DeviceNetworkActivate = [](uint32_t) -> uint32_t { return 0; };
    ops.DeviceConfigMmsDeliverReport = [] { return 1; };
    ops.DeviceNotifyMMSDelivered = [](uint32_t, const MSafeString* to, uint8_t status) {
      g_delivered = Utf8Of(to->text) + " " + std::to_string(status);
    };
    ops.DeviceCheckMmsRetrievalCondition = [](uint32_t, uint32_t, uint8_t, const uint16_t*) { return kMmsRetrieveNow; };
    ops.MMS_DeviceConfigDefaultServer = [](MSafeString* s) {
      s->text = GetUcs2String(g_url.c_str());
      s->length = MMS_GetStringBytes(s->text);
      return 0;
    };
    ops.DeviceMMSGetTime = [](EngineDateTime* t) { *t = EngineDateTime{2, 2027, 1, 1, 6, 0, 0, 0}; };
    mms_InstallDeviceOps(ops);
    MmsNetSettings settings;
    settings.ServerUrl = [] { return g_url.c_str(); };
    settings.Token = [] { return "4711"; };
    mmsnet_InstallSettings(settings);
    MmsTokenPath path;
    // Records the request and reports success without starting any HTTP. The answer follows from
    // Drive, after this call has returned. A null content type is stored as an empty string.
    path.RequestToken = [](uint32_t kind, uint32_t number, const char* url, const char* type, uint32_t length) {
      g_asks.push_back({kind, number, url, type == nullptr ? "" : type, length});
      return 0;
    };
    mms_InstallTokenPath(path);
    // The three layers must be bound and installed, like the hooks above, before the initialise
    // calls that follow.
    MmsEngineLayers layers;
    mm_BindEngineLayer(&layers);
    tm_BindEngineLayer(&layers);
    m4_BindEngineLayer(&layers);
    mms_InstallEngineLayers(layers);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    ASSERT_EQ(HT_InterfaceInitialise(), 0);
    caller_.base.complete = mm_testing::Record;
  }
  void TearDown() override {
    HT_InterfaceUninitialise();
    // The condition is never true, so this runs 20 rounds and lets events left by the shutdown
    // above be handled while the engine and its hooks still exist. The hooks are reset only after
    // the engine is down.
    Drive([] { return false; }, 20);
    DAL_ApplicationUnInitialise();
    mms_InstallTokenPath(MmsTokenPath{});
    mmsnet_InstallSettings(MmsNetSettings{});
    mms_InstallEngineLayers(MmsEngineLayers{});
    mms_InstallDeviceOps(MmsDeviceOps{});
    relay_.Stop();
  }

  // Runs the engine: events, the token answers (the call manager's part)
  // and the pacing timers, until `done` or the rounds run out.
  template <typename Done>
  void Drive(Done done, int rounds = 400) {
    // The condition is checked before each round, so nothing runs if it already holds. Using up
    // the rounds is not an error here; the caller's next assertion notices that no result came.
    for (int r = 0; r < rounds && !done(); ++r) {
      while (!g_slots.empty()) {
        const int32_t s = g_slots.front();
        // Removed before it is processed, because processing can post further slots to the same
        // queue.
        g_slots.pop_front();
        DAL_ProcessRTOSMessage(s);
      }
      if (!g_asks.empty()) {
        // Copied and erased before the HTTP call, which may itself add a request to the list.
        const TokenAsk a = g_asks.front();
        g_asks.erase(g_asks.begin());
        gv_StorageRequest = SR_INITIAL;
        const uint32_t h = a.number;
        // A waiting POST needs the content type and length as well; any other kind is sent as a
        // GET.
        const uint32_t rc = a.kind == kSrWaitingPost ? HTTP_PostRequest(&h, a.url.c_str(), a.type.c_str(), a.length)
                                                     : HTTP_GetRequest(&h, a.url.c_str());
        // A request that could not be started is reported as the end of the message with its error
        // code, so the failure reaches the engine and the operation need not wait for a response.
        if (rc != 0) M4_MmsHandleMsgEnd(a.number, rc);
        continue;
      }
      // Fires one timer per round and only when no token request waits. The event it posts is
      // handled at the start of the next round.
      if (!g_timers.empty()) {
        const Timer t = g_timers.front();
        g_timers.erase(g_timers.begin());
        MMS_POST_EVENT(ETSN_Timer, 0, t.id, t.record);
        continue;
      }
      // Only a round with no request and no timer sleeps, giving the relay time to answer. 400
      // such rounds are about 4 seconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Looks at everything recorded so far, so the record must be cleared before the next operation,
  // or Drive would stop at once on the old result.
  bool Finished() const {
    for (const auto& e : caller_.seen) {
      if (e.first == ETSN_NetworkOpDone || e.first == ETSN_OpError) return true;
    }
    return false;
  }
  std::string Final() const {
    for (const auto& e : caller_.seen) {
      if (e.first == ETSN_NetworkOpDone) return "done " + std::to_string(e.second);
      // Only the low 11 bits of the error value are shown: 2555, which is 2048 + 507, reads "error
      // 507".
      if (e.first == ETSN_OpError) return "error " + std::to_string(e.second & 0x7FF);
    }
    return "none";
  }
  std::string RelayLog() const { return handset_testing::ReadWholeFile(state_ + "/mms-relay.log"); }

  // Declared before the message centre and the relay, so it is destroyed after them and their
  // files and socket stay in place until both are gone.
  handset_testing::TempDir dir_;
  std::string state_;
  std::unique_ptr<MessageCentre> centre_;
  handset_testing::Background relay_;
  mm_testing::Completions caller_{};
};

// Goes through send, notification, fetch, answer and delivery report in one test, because each
// stage uses what the one before left behind: the relay's message, its pushed line and the server
// message id.
TEST_F(RelayRoad, ASentMessageIsConfirmedAndItsNotificationFetchedAndAnswered) {
  MessageHeader* h = mm_testing::NewHeader(3, kMmFolderOutbox);
  h->part.mms.to = mm_testing::Text("4712/TYPE=PLMN");
  h->part.mms.subject = mm_testing::Text("Road test");
  // The first two bytes are the Content-Type field with the value for text/plain; the text follows
  // directly.
  const std::string body = std::string("\x84\x83", 2) + "Hello over MM1";
  const int32_t sent = Store(h, {body});
  ASSERT_NE(sent, -1);
  ASSERT_EQ(TM_SendMessageAsync(&caller_.base, sent), 0u);
  Drive([this] { return Finished(); });
  const std::string context = RelayLog() + handset_testing::ReadWholeFile(dir_.path() + "/relay.err");
  ASSERT_EQ(Final(), "done 1") << context;
  EXPECT_EQ(SearhInListForId(sent)->header.sentStatus, 2u);
  EXPECT_EQ(Utf8Of(SearhInListForId(sent)->header.part.mms.serverMessageId), "m0001");
  EXPECT_TRUE(handset_testing::Has(RelayLog(), "send accepted id=1 tid=4660 from=4711/TYPE=PLMN to=4712/TYPE=PLMN"))
      << context;

  // The notification the relay delivers for 4712, pushed into the engine.
  std::vector<std::string> lines;
  // The relay connects from its own process at its own pace, so the line is polled for, up to 4
  // seconds.
  for (int i = 0; i < 200 && (lines = centre_->Lines()).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(lines.size(), 1u) << context;
  ASSERT_EQ(lines[0].rfind("deliver 4712 ", 0), 0u) << lines[0];
  // 13 is the length of "deliver 4712 ", whose presence the line above has checked; the rest is
  // the TPDU in hex.
  const Bytes pdu = PushedPdu(FromHex(lines[0].substr(13)));
  caller_.seen.clear();
  // Both the record and its bytes come from the engine's heap, and the test does not free them:
  // the engine takes them over with the push.
  auto* d = static_cast<Mm1DataRecord*>(MMS_MemMgr_Callocate(1, sizeof(Mm1DataRecord)));
  d->length = static_cast<uint32_t>(pdu.size());
  d->bytes = static_cast<uint8_t*>(MMS_MemMgr_Allocate(d->length));
  std::memcpy(d->bytes, pdu.data(), pdu.size());
  ASSERT_EQ(TM_MMSHandlePushMessageAsync(&caller_.base, d), 0u);
  Drive([this] { return Finished(); });
  const std::string log = RelayLog();
  ASSERT_EQ(Final(), "done 0") << log;
  EXPECT_TRUE(handset_testing::Has(log, "retrieve id=1 recipient=0")) << log;
  EXPECT_TRUE(handset_testing::Has(log, "answered type=131 tid=T1.0 status=129")) << log;
  int32_t inbox = -1;
  for (const MessageNode* n = mm_message_list.first; n != nullptr; n = n->next) {
    if (n->header.folder == kMmFolderInbox) inbox = n->header.id;
  }
  ASSERT_NE(inbox, -1);
  // A reference into the list entry, so it must not be used after the message is deleted further
  // down.
  const MessageHeader& got = SearhInListForId(inbox)->header;
  EXPECT_EQ(got.retrieved, 1);
  EXPECT_EQ(got.pendingAck, 0);
  EXPECT_EQ(Utf8Of(got.part.mms.subject), "Road test");
  EXPECT_EQ(Utf8Of(got.part.mms.from), "4711/TYPE=PLMN");
  // The body file sits in the inbox folder.
  EXPECT_TRUE(Exists("/data/mms/inbox/" + std::to_string(inbox))) << inbox;

  // The sender asked a report: the relay's m-delivery-ind for 4711 marks the
  // sent message delivered.
  for (int i = 0; i < 200 && (lines = centre_->Lines()).size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(lines.size(), 2u) << RelayLog();
  ASSERT_EQ(lines[1].rfind("deliver 4711 ", 0), 0u) << lines[1];
  const Bytes report = PushedPdu(FromHex(lines[1].substr(13)));
  // One engine plays both ends here: the recipient's copy, which carries the
  // same server message id, goes first.
  mm_testing::Completions deleted{{mm_testing::Record}, {}};
  ASSERT_EQ(MM_DeleteMessageAsync(&deleted.base, inbox), 0u);
  Drive([&deleted] { return !deleted.seen.empty(); });
  auto* r = static_cast<Mm1DataRecord*>(MMS_MemMgr_Callocate(1, sizeof(Mm1DataRecord)));
  r->length = static_cast<uint32_t>(report.size());
  r->bytes = static_cast<uint8_t*>(MMS_MemMgr_Allocate(r->length));
  std::memcpy(r->bytes, report.data(), report.size());
  caller_.seen.clear();
  ASSERT_EQ(TM_MMSHandlePushMessageAsync(&caller_.base, r), 0u);
  Drive([this] { return Finished(); });
  EXPECT_EQ(Final(), "done 0");
  EXPECT_EQ(SearhInListForId(sent)->header.delivered, 1);
  EXPECT_EQ(g_delivered, "4712/TYPE=PLMN 129");

  // tshark reads each PDU either side sent, in order.
  HT_InterfaceUninitialise();
  relay_.Stop();
  const std::string fields = handset_testing::RunTool(
      dir_.path(), {"tshark", "-r", state_ + "/mms-relay.pcap", "-Y", "mmse", "-T", "fields", "-E", "separator=|",
                    "-e", "mmse.message_type", "-e", "mmse.transaction_id", "-e", "mmse.status", "-e",
                    "mmse.response_status", "-e", "mmse.subject"});
  // Absent fields leave their place empty: type 0x80, transaction id 4660, no status, no response
  // status, then the subject.
  EXPECT_TRUE(handset_testing::Has(fields, "0x80|4660|||Road test")) << fields;
  EXPECT_TRUE(handset_testing::Has(fields, "0x81|4660||0x80|")) << fields;
  EXPECT_TRUE(handset_testing::Has(fields, "0x84|T1.0|||Road test")) << fields;
  EXPECT_TRUE(handset_testing::Has(fields, "0x83|T1.0|0x81||")) << fields;
  const std::string report_fields = handset_testing::RunTool(
      dir_.path(), {"tshark", "-r", state_ + "/mms-relay-sms.pcap", "-Y", "mmse", "-T", "fields", "-E",
                    "separator=|", "-e", "mmse.message_type", "-e", "mmse.message_id", "-e", "mmse.status"});
  EXPECT_TRUE(handset_testing::Has(report_fields, "0x86|m0001|0x81")) << report_fields;
  const std::string expert = handset_testing::RunTool(
      dir_.path(), {"tshark", "-r", state_ + "/mms-relay.pcap", "-Y", "_ws.malformed || _ws.expert.severity >= error"});
  // The filter selects malformed packets and those with an error, so empty output means none
  // matched.
  EXPECT_EQ(expert, "") << expert;
}

// The harness's send to a relay started elsewhere (HANDSET_MMS_RELAY_URL,
// the recipient in HANDSET_MMS_SEND_TO): run only on demand, by the
// end-to-end road against the booted handsets' relay.
TEST_F(RelayRoad, DISABLED_TheHarnessSendsToTheNamedRelay) {
  const char* url = std::getenv("HANDSET_MMS_RELAY_URL");
  const char* to = std::getenv("HANDSET_MMS_SEND_TO");
  if (url == nullptr || to == nullptr) GTEST_SKIP() << "no relay named";
  // SetUp has still started a local relay; replacing the URL here, before the send, directs the
  // engine to the named one.
  g_url = url;
  const char* subject = std::getenv("HANDSET_MMS_SEND_SUBJECT");
  MessageHeader* h = mm_testing::NewHeader(3, kMmFolderOutbox);
  h->part.mms.to = mm_testing::Text((std::string(to) + "/TYPE=PLMN").c_str());
  h->part.mms.subject = mm_testing::Text(subject == nullptr ? "From the harness" : subject);
  const std::string body = std::string("\x84\x83", 2) + "Sent by the engine";
  const int32_t sent = Store(h, {body});
  ASSERT_NE(sent, -1);
  ASSERT_EQ(TM_SendMessageAsync(&caller_.base, sent), 0u);
  Drive([this] { return Finished(); });
  ASSERT_EQ(Final(), "done 1");
  EXPECT_EQ(SearhInListForId(sent)->header.sentStatus, 2u);
  std::printf("harness: sent %s\n", Utf8Of(SearhInListForId(sent)->header.part.mms.serverMessageId).c_str());
}

}  // namespace
