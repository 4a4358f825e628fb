// The transaction manager and the MM1 layer over the real message store,
// with a transport that records what it is asked and answers as the test
// says. PDUs coming in are made by the relay's own encoder, those going
// out read by its decoder (tools/mms_relay/mms_pdu.py).
#include "libtessan/Mms/tsnmmslib/TM/tm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/MM1/mm1.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_header.h"
#include "libtessan/Mms/tsnmmslib/network/netif.h"
#include "tests/libtessan/Mms/tsnmmslib/mm/mm_fixture.h"
#include "tests/support/run_tool.h"

namespace {

using mm_testing::Bytes;

// One call the engine made to the transport. The owner and handle are kept because the test must
// put both into the events it sends back as the response.
struct Request {
  uint32_t event;
  std::string url;
  uint32_t size;
  EngineRequest* owner;
  uint32_t handle;
};

std::vector<Request> g_requests;
std::vector<std::string> g_phases;
// What the retrieval condition hook answers; a test changes it before pushing to choose between
// fetching now, deferring and rejecting.
int g_condition = kMmsRetrieveNow;
// Raised before use, so the first handle is 101. It is not reset between tests, so handles differ
// from one to the next.
uint32_t g_next_handle = 100;
std::string g_delivered;
// Counts the calls of the memory block hook, which TearDown expects to be none once the engine is
// shut down.
int g_blocks_left = 0;

// Stands in for the toolkit layer: it notes each request, gives it a handle and confirms it with
// the value 1. No response comes by itself; the test sends one through Status, Data or Respond.
// Other events are ignored.
int FakeToolkit(uint32_t event, uint16_t, DalValue value, void*) {
  if (event == ETSN_MM1UPMmsPostStart) {
    auto* r = reinterpret_cast<TkPostStartRequest*>(value);
    *r->handle = ++g_next_handle;
    // Noted before the confirmation is delivered, because that runs engine code directly and could
    // lead to another request. The URL is copied into a string of the test's own.
    g_requests.push_back({event, r->serverUrl, r->pduSize, r->owner, *r->handle});
    DAL_ClientProcessMessage(ETSN_MM1UpMmsPostStartDone, 1, 0, r->owner);
  } else if (event == ETSN_MM1UPMmsGet) {
    auto* r = reinterpret_cast<TkGetRequest*>(value);
    *r->handle = ++g_next_handle;
    g_requests.push_back({event, r->url, 0, r->owner, *r->handle});
    // Posted, not delivered directly, so the GET is confirmed only when the events are next
    // pumped.
    MMS_POST_EVENT(ETSN_MM1UpMmsGetDone, 1, 0, r->owner);
  } else if (event == ETSN_MM1UPMmsPostCancel) {
    auto* r = reinterpret_cast<TkCancelRequest*>(value);
    g_requests.push_back({event, "", 0, r->done, r->handle});
    MMS_POST_EVENT(ETSN_MM1MmsPostCancelDone, 1, 0, r->done);
    // The cancel record is freed here by the receiver, after its last use above; the records of
    // the other two events are left to the engine.
    MMS_MemMgr_Deallocate(r);
  }
  return 0;
}

// Narrows each unit to its low byte, enough for the ASCII used in these tests; null gives an empty
// string.
std::string Utf8(const uint16_t* t) {
  std::string s;
  for (; t != nullptr && *t != 0; ++t) s += static_cast<char>(*t);
  return s;
}

// Reads a counted text getter into 8 bits.
template <typename Getter>
std::string TextOf(Getter get, int32_t id) {
  MSafeString s{nullptr, 0, nullptr};
  get(id, &s);
  std::string out = Utf8(s.text);
  MMS_MemMgr_Deallocate(s.text);
  return out;
}

// Combines the real store, transaction manager and MM1 layer with the fake transport. The test
// decides when events run, by calling Pump, and what the server says.
class Transactions : public mm_testing::MessageStore {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    g_requests.clear();
    g_phases.clear();
    g_condition = kMmsRetrieveNow;
    g_delivered.clear();
    g_blocks_left = 0;
    MmsDeviceOps ops;
    ops.DeviceMemoryBlock = [](const void*, uint32_t) { ++g_blocks_left; };
    // This hook and those below write a word for each step, so a test can compare the whole order
    // of network, retrieval and answer in one string.
    ops.DeviceNetworkActivate = [](uint32_t) -> uint32_t {
      g_phases.push_back("up");
      return 0;
    };
    ops.DeviceNetworkDeactivate = [](uint32_t, int) -> uint32_t {
      g_phases.push_back("down");
      return 0;
    };
    ops.DeviceBeginRetrieval = [](uint32_t) { g_phases.push_back("retrieve"); };
    ops.DeviceEndRetrieval = [](uint32_t, uint32_t s) { g_phases.push_back("retrieved " + std::to_string(s)); };
    ops.DeviceBeginAck = [](uint32_t) { g_phases.push_back("ack"); };
    ops.DeviceEndAck = [](uint32_t, uint32_t s) { g_phases.push_back("acked " + std::to_string(s)); };
    ops.DeviceCheckMmsRetrievalCondition = [](uint32_t, uint32_t, uint8_t, const uint16_t*) { return g_condition; };
    ops.DeviceNotifyMMSDelivered = [](uint32_t, const MSafeString* to, uint8_t status) {
      g_delivered = Utf8(to->text) + " " + std::to_string(status);
    };
    ops.MMS_DeviceConfigDefaultServer = [](MSafeString* s) {
      // A name under .invalid never resolves, and the fake transport opens no connection to it
      // anyway.
      s->text = GetUcs2String("http://mmsc.test.invalid/mms");
      s->length = MMS_GetStringBytes(s->text);
      return 0;
    };
    ops.DeviceMMSGetTime = [](EngineDateTime* t) { *t = EngineDateTime{2, 2027, 1, 1, 6, 0, 0, 0}; };
    mms_InstallDeviceOps(ops);
    MmsEngineLayers layers;
    mm_BindEngineLayer(&layers);
    tm_BindEngineLayer(&layers);
    // Set after the two layers are bound, so requests for the transport come to the fake.
    layers.tk_handler = FakeToolkit;
    mms_InstallEngineLayers(layers);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    caller_.base.complete = mm_testing::Record;
  }
  void TearDown() override {
    // Lets events still queued run first, so that the records they carry are released before the
    // engine is shut down and the blocks are counted.
    Pump();
    DAL_ApplicationUnInitialise();
    // Every record of a finished transaction went back to the heap.
    EXPECT_EQ(g_blocks_left, 0);
    mms_InstallEngineLayers(MmsEngineLayers{});
    mms_InstallDeviceOps(MmsDeviceOps{});
  }

  // A PDU from the relay's encoder.
  Bytes Pdu(const std::string& json) {
    // The stream is a temporary: it is closed, and so flushed, at the end of this statement,
    // before the tool opens the file.
    std::ofstream(dir_.path() + "/pdu.json") << json;
    handset_testing::RunTool(dir_.path(),
                             {"python3", MMS_PDU_TOOL, "encode", dir_.path() + "/pdu.json", dir_.path() + "/in.pdu"});
    std::ifstream f(dir_.path() + "/in.pdu", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // The relay decoder's reading of a PDU: field name to JSON value.
  std::map<std::string, std::string> Read(const Bytes& pdu) {
    std::ofstream(dir_.path() + "/out.pdu", std::ios::binary)
        .write(reinterpret_cast<const char*>(pdu.data()), static_cast<std::streamsize>(pdu.size()));
    std::map<std::string, std::string> f;
    for (const auto& row : handset_testing::Rows(handset_testing::RunTool(
             dir_.path(), {"python3", MMS_PDU_TOOL, "decode", dir_.path() + "/out.pdu"}))) {
      // Keeps rows of exactly two columns. Values stay in JSON form, so a text keeps its quotes,
      // as in "\"T1\"". Looking up a missing field with [] gives an empty string, so tests for
      // absence use count.
      if (row.size() == 2) f[row[0]] = row[1];
    }
    return f;
  }

  // The size is the one announced to the engine and need not match the response. Tests use this
  // for a message too large for the store and for one longer than promised.
  std::string NotificationJson(const std::string& tid, const std::string& location, uint32_t size = 200) {
    return R"([["message-type",130],["transaction-id",")" + tid + R"("],["mms-version",16],)" +
           R"(["from","+4471000001/TYPE=PLMN"],["subject","Hi"],["message-class","personal"],)" +
           R"(["message-size",)" + std::to_string(size) + R"(],["expiry",[0,86400]],["content-location",")" +
           location + R"("]])";
  }

  // The result is the immediate refusal code, or 0 when the push was accepted and its outcome
  // comes through the caller's events. The two blocks belong to the engine in both cases.
  uint32_t Push(const Bytes& pdu) {
    auto* d = static_cast<Mm1DataRecord*>(MMS_MemMgr_Callocate(1, sizeof(Mm1DataRecord)));
    d->length = static_cast<uint32_t>(pdu.size());
    d->bytes = static_cast<uint8_t*>(MMS_MemMgr_Allocate(d->length));
    std::memcpy(d->bytes, pdu.data(), pdu.size());
    return TM_MMSHandlePushMessageAsync(&caller_.base, d);
  }

  // The body a POST streams, piece by piece as the HTTP client asks.
  Bytes PullBody(const Request& r, std::vector<uint32_t>* sizes = nullptr) {
    Bytes all;
    uint8_t buffer[1400];
    // Asks for the next piece at the offset reached so far until a piece of size 0 marks the end.
    // A body of 3100 bytes gives 1400, 1400, 300 and 0. The limit of 1000 rounds keeps a body that
    // does not end from hanging the test.
    for (int k = 0; k < 1000; ++k) {
      TkPostDataRecord rec{r.handle, buffer, sizeof buffer, static_cast<uint32_t>(all.size())};
      // The record lives on the stack and its size is read on the next line, so the call must be
      // answered before it returns; posting the event would not do.
      DAL_ClientProcessMessage(ETSN_MM1RequestPostData, 1, reinterpret_cast<DalValue>(&rec), r.owner);
      if (sizes != nullptr) sizes->push_back(rec.size);
      if (rec.size == 0) break;
      all.insert(all.end(), buffer, buffer + rec.size);
    }
    return all;
  }

  // The record is allocated on the engine's heap and posted, so it has to outlive this call;
  // nothing happens until the next Pump.
  static void Status(uint32_t event, const Request& r, uint32_t status) {
    auto* s = static_cast<TkStatusRecord*>(MMS_MemMgr_Callocate(1, sizeof(TkStatusRecord)));
    *s = TkStatusRecord{r.handle, status};
    MMS_POST_EVENT(event, 1, reinterpret_cast<DalValue>(s), r.owner);
  }
  // Takes a copy of the bytes into a block of its own next to the record; both go to the engine
  // with the event.
  static void Data(const Request& r, const Bytes& bytes) {
    auto* d = static_cast<TkDataRecord*>(MMS_MemMgr_Callocate(1, sizeof(TkDataRecord)));
    d->handle = r.handle;
    d->length = static_cast<uint32_t>(bytes.size());
    d->bytes = static_cast<uint8_t*>(MMS_MemMgr_Allocate(d->length));
    std::memcpy(d->bytes, bytes.data(), bytes.size());
    MMS_POST_EVENT(ETSN_MM1HandleMessageData, 1, reinterpret_cast<DalValue>(d), r.owner);
  }
  // A whole response: start, the bytes in pieces of `piece`, the end.
  void Respond(const Request& r, const Bytes& bytes, size_t piece = 1400) {
    // All events are queued first and then run by one Pump. With 20 bytes and pieces of 7 the data
    // events carry 7, 7 and 6. An empty response is just the start and the end.
    Status(ETSN_MM1HandleMessageStart, r, 0);
    for (size_t at = 0; at < bytes.size(); at += piece) {
      Data(r, Bytes(bytes.begin() + static_cast<long>(at),
                    bytes.begin() + static_cast<long>(std::min(bytes.size(), at + piece))));
    }
    Status(ETSN_MM1HandleMessageEnd, r, 0);
    Pump();
  }

  // The last final event the caller got: "done V" or "error S".
  std::string Final() const {
    // Searches from the end, so the newest result counts even when earlier ones have not been
    // cleared.
    for (auto it = caller_.seen.rbegin(); it != caller_.seen.rend(); ++it) {
      if (it->first == ETSN_NetworkOpDone) return "done " + std::to_string(it->second);
      if (it->first == ETSN_OpError) return "error " + std::to_string(it->second & 0x7FF);
    }
    return "none";
  }
  // Gives 0 when no progress was reported, so a test that needs progress must compare with a
  // positive value.
  uint32_t MaxProgress() const {
    uint32_t most = 0;
    for (const auto& e : caller_.seen) {
      if (e.first == ETSN_OpProgress) most = std::max<uint32_t>(most, static_cast<uint32_t>(e.second));
    }
    return most;
  }
  std::string Phases() const {
    std::string all;
    for (const auto& p : g_phases) all += (all.empty() ? "" : ", ") + p;
    return all;
  }
  // Joins the stored parts in order. A message that cannot be read, or has no body, gives an empty
  // result, which the failure test uses as proof that the parts are gone.
  Bytes StoredBody(int32_t id) {
    RetrievedMessage* m = nullptr;
    Bytes all;
    if (MM_RetrieveMessageComplete(&m, id) != 0 || m == nullptr) return all;
    for (uint32_t k = 0; m->body != nullptr && k < m->body->count; ++k) {
      all.insert(all.end(), m->body->parts[k]->data, m->body->parts[k]->data + m->body->parts[k]->length);
    }
    // The parts belong to the retrieved message, so it is released only after they have been
    // copied.
    m->release(m);
    return all;
  }
  // Gives the last MMS in the inbox in list order, or -1 when there is none; it is the only one
  // just when the test has stored a single message.
  int32_t OnlyInboxId() const {
    int32_t id = -1;
    for (const MessageNode* n = mm_message_list.first; n != nullptr; n = n->next) {
      if (n->header.folder == kMmFolderInbox && IsMMS(n->header.type)) id = n->header.id;
    }
    return id;
  }
  // The pointer leads into the engine's list, so it has to be fetched again after the store has
  // been reloaded. Null means no such message.
  const MessageHeader* Header(int32_t id) const {
    for (const MessageNode* n = mm_message_list.first; n != nullptr; n = n->next) {
      if (n->header.id == id) return &n->header;
    }
    return nullptr;
  }

  handset_testing::TempDir dir_;
  mm_testing::Completions caller_{};
};

const char* kLocation = "http://mmsc.test.invalid/m/1";
// The body is the hex of the 11 bytes "Hello world". The transaction id matches the notification
// of the first test, while a deferred fetch may meet a different one.
const char* kRetrieveConf =
    R"({"headers":[["message-type",132],["transaction-id","T1"],["mms-version",16],["message-id","srv-1"],)"
    R"(["from","+4471000001/TYPE=PLMN"],["to","4712/TYPE=PLMN"],["subject","Hello there"],)"
    R"(["priority",130],["delivery-report",128],["content-type","text/plain"]],"body":"48656c6c6f20776f726c64"})";

// The full path of an immediate retrieval: the push leads to a GET, the response is stored, and an
// answer with status 129 is posted to the server.
TEST_F(Transactions, ANotificationRetrievedAtOnceIsStoredAndAnsweredRetrieved) {
  ASSERT_EQ(Push(Pdu(NotificationJson("T1", kLocation))), 0u);
  Pump();
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(g_requests[0].event, ETSN_MM1UPMmsGet);
  EXPECT_EQ(g_requests[0].url, kLocation);
  const Bytes conf = Pdu(kRetrieveConf);
  // Pieces of 7 bytes: the header part ends inside one of them.
  Respond(g_requests[0], conf, 7);
  ASSERT_EQ(g_requests.size(), 2u);
  const Request answer = g_requests[1];
  EXPECT_EQ(answer.event, ETSN_MM1UPMmsPostStart);
  EXPECT_EQ(answer.url, "http://mmsc.test.invalid/mms");
  const Bytes resp = PullBody(answer);
  // The size announced when the POST was started must be what the body really streams, since the
  // transport is told it beforehand.
  EXPECT_EQ(resp.size(), answer.size);
  auto f = Read(resp);
  EXPECT_EQ(f["message-type"], "131");
  EXPECT_EQ(f["transaction-id"], "\"T1\"");
  EXPECT_EQ(f["mms-version"], "16");
  EXPECT_EQ(f["status"], "129");
  EXPECT_EQ(f["report-allowed"], "129");
  Respond(answer, {});
  EXPECT_EQ(Final(), "done 0");
  // The network comes up once and goes down once: the answer uses the connection that the
  // retrieval opened.
  EXPECT_EQ(Phases(), "retrieve, up, retrieved 0, ack, down, acked 0");
  EXPECT_LE(MaxProgress(), 100u);
  const int32_t id = OnlyInboxId();
  ASSERT_NE(id, -1);
  const MessageHeader* h = Header(id);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->retrieved, 1);
  EXPECT_EQ(h->pendingAck, 0);
  EXPECT_EQ(h->retrievalCondition, 1u);
  EXPECT_EQ(Utf8(h->part.mms.subject), "Hello there");
  EXPECT_EQ(Utf8(h->part.mms.serverMessageId), "srv-1");
  EXPECT_EQ(h->part.mms.priority, 130u);
  EXPECT_EQ(h->part.mms.deliveryReport, 1);
  // The stored body begins with the Content-Type field.
  const Bytes body = StoredBody(id);
  ASSERT_GE(conf.size(), body.size());
  // The response's headers are not part of the body, so what is stored must equal the tail of the
  // response, byte for byte.
  EXPECT_EQ(body, Bytes(conf.end() - static_cast<long>(body.size()), conf.end()));
  // Two bytes for the Content-Type field and 11 for the text make 13.
  ASSERT_GE(body.size(), 13u);
  EXPECT_EQ(body[0], 0x84);
  EXPECT_EQ(std::string(body.end() - 11, body.end()), "Hello world");
  // The same notification again: the entry was answered.
  caller_.seen.clear();
  EXPECT_EQ(Push(Pdu(NotificationJson("T1", kLocation))), EMessageRetrievedEarlier);
}

// A retrieval condition and the status number, as the decoder prints it, that the answer must then
// carry.
struct AnswerCase {
  int condition;
  const char* status;
};

// Deferring and rejecting post an answer without a GET. The deferred entry is then fetched by id,
// which must end in an acknowledgement instead of a second notification answer.
TEST_F(Transactions, DeferredAndRejectedNotificationsAreAnsweredAndKept) {
  for (const AnswerCase c : {AnswerCase{kMmsRetrieveDeferred, "131"}, AnswerCase{kMmsRetrieveReject, "130"}}) {
    SCOPED_TRACE(c.status);
    g_requests.clear();
    g_phases.clear();
    caller_.seen.clear();
    g_condition = c.condition;
    // Each case gets its own location and transaction id, such as T131, so the second push is not
    // taken for a repeat of the first.
    const std::string location = std::string(kLocation) + c.status;
    ASSERT_EQ(Push(Pdu(NotificationJson(std::string("T") + c.status, location))), 0u);
    Pump();
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_requests[0].event, ETSN_MM1UPMmsPostStart);
    auto f = Read(PullBody(g_requests[0]));
    EXPECT_EQ(f["message-type"], "131");
    EXPECT_EQ(f["status"], c.status);
    Respond(g_requests[0], {});
    EXPECT_EQ(Final(), "done 0");
    // With no retrieval before it, the answer itself brings the network up, so "ack" comes before
    // "up" here.
    EXPECT_EQ(Phases(), "ack, up, down, acked 0");
    // A pushed repeat of an answered notification is refused.
    EXPECT_EQ(Push(Pdu(NotificationJson(std::string("T") + c.status, location))), EMessageRetrievedEarlier);
  }
  // The deferred one is fetched later and acknowledged.
  int32_t deferred = -1;
  // Both entries are still in the inbox, so the deferred one is found by the condition stored with
  // it.
  for (const MessageNode* n = mm_message_list.first; n != nullptr; n = n->next) {
    if (n->header.retrievalCondition == static_cast<uint32_t>(kMmsRetrieveDeferred)) deferred = n->header.id;
  }
  ASSERT_NE(deferred, -1);
  g_requests.clear();
  g_phases.clear();
  caller_.seen.clear();
  ASSERT_EQ(TM_GetMessageAsync(&caller_.base, deferred), 0u);
  Pump();
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(g_requests[0].url, std::string(kLocation) + "131");
  Respond(g_requests[0], Pdu(kRetrieveConf));
  ASSERT_EQ(g_requests.size(), 2u);
  auto f = Read(PullBody(g_requests[1]));
  EXPECT_EQ(f["message-type"], "133");
  // The acknowledgement carries the transaction id of the fetched message, T1, and not the T131 of
  // the notification.
  EXPECT_EQ(f["transaction-id"], "\"T1\"");
  EXPECT_EQ(f.count("status"), 0u);
  Respond(g_requests[1], {});
  EXPECT_EQ(Final(), "done 0");
  EXPECT_EQ(Phases(), "retrieve, up, retrieved 0, ack, down, acked 0");
  EXPECT_EQ(Header(deferred)->retrieved, 1);
  // Once fetched, the message cannot be fetched again; the refusal comes straight from the call.
  EXPECT_EQ(TM_GetMessageAsync(&caller_.base, deferred), EMessageRetrievedEarlier);
}

TEST_F(Transactions, RefusalsOfPushesAndRetrievals) {
  // Not pumped yet, so the notification is still in progress when the same one is pushed again
  // below.
  ASSERT_EQ(Push(Pdu(NotificationJson("T9", kLocation))), 0u);
  // Still being processed.
  EXPECT_EQ(Push(Pdu(NotificationJson("T9", kLocation))), ENotifyAlreadyProcessed);
  EXPECT_EQ(Push(Pdu(R"([["message-type",129],["transaction-id","x"],["mms-version",16]])")),
            EUnExpectedMessageType);
  EXPECT_EQ(Push(Bytes{0x01, 0x02}), static_cast<uint32_t>(wap209::kBadPdu));
  Pump();
  // The retrieval is under way: another for the same message is refused.
  const int32_t id = OnlyInboxId();
  ASSERT_EQ(g_requests.size(), 1u);
  // The state is 2 while the GET waits for its response, and the failed end further down sets it
  // back to 0.
  EXPECT_EQ(MM1_GetMessageTransactionState(id), 2u);
  EXPECT_EQ(TM_GetMessageAsync(&caller_.base, id), ENotifyNotProcessed);
  // A response that is no m-retrieve-conf ends it with 907 and no body.
  Respond(g_requests[0], Pdu(R"({"headers":[["message-type",129],["transaction-id","T9"],["mms-version",16],)"
                                R"(["content-type","text/plain"]],"body":"00"})"));
  EXPECT_EQ(Final(), "error 907");
  EXPECT_EQ(Header(id)->retrieved, 0);
  EXPECT_EQ(MM1_GetMessageTransactionState(id), 0u);
  // With the transaction gone there is nothing left to cancel, so the id is refused.
  EXPECT_EQ(MM1_CancelTransaction(id, 0), EInvalidMsgId);
}

class Sending : public Transactions {
 protected:
  // Stores an outbox message with fixed recipient and subject and returns its id, or -1 if storing
  // failed. The first part must begin with the Content-Type field, because it follows the PDU's
  // headers directly.
  int32_t Outgoing(const std::vector<std::string>& parts) {
    MessageHeader* h = mm_testing::NewHeader(3, kMmFolderOutbox);
    h->part.mms.to = mm_testing::Text("4712/TYPE=PLMN");
    h->part.mms.subject = mm_testing::Text("Sent subject");
    return Store(h, parts);
  }
  // A send confirmation whose message id is built from the transaction id, such as srv-4660, so a
  // test can tell which confirmation was recorded.
  Bytes SendConf(const std::string& tid, int status) {
    return Pdu(R"([["message-type",129],["transaction-id",")" + tid + R"("],["mms-version",16],)" +
               R"(["response-status",)" + std::to_string(status) + R"(],["message-id","srv-)" + tid + R"("]])");
  }
};

TEST_F(Sending, ASentMessageStreamsItsPduAndRecordsTheConfirmation) {
  // 1000 bytes here and 2000 in the second part make 3000, more than two buffers of 1400, so the
  // body needs at least three pieces and crosses from one stored part to the next.
  const std::string first = std::string("\x84\x83", 2) + std::string(998, 'a');
  const std::string second(2000, 'b');
  const int32_t id = Outgoing({first, second});
  ASSERT_NE(id, -1);
  ASSERT_EQ(TM_SendMessageAsync(&caller_.base, id), 0u);
  Pump();
  ASSERT_EQ(g_requests.size(), 1u);
  std::vector<uint32_t> sizes;
  const Bytes pdu = PullBody(g_requests[0], &sizes);
  EXPECT_EQ(pdu.size(), g_requests[0].size);
  ASSERT_GE(sizes.size(), 3u);
  // The first two pieces must fill the buffer completely, although the header and the stored parts
  // come from different places.
  EXPECT_EQ(sizes[0], 1400u);
  EXPECT_EQ(sizes[1], 1400u);
  EXPECT_EQ(sizes.back(), 0u);
  auto f = Read(pdu);
  EXPECT_EQ(f["message-type"], "128");
  EXPECT_EQ(f["transaction-id"], "\"4660\"");
  EXPECT_EQ(f["to"], "\"4712/TYPE=PLMN\"");
  EXPECT_EQ(f["subject"], "\"Sent subject\"");
  EXPECT_EQ(f["from"], "null");  // insert-address
  EXPECT_EQ(f["sender-visibility"], "129");
  EXPECT_EQ(f["delivery-report"], "129");
  EXPECT_EQ(f["priority"], "129");
  EXPECT_EQ(f.count("cc"), 0u);
  EXPECT_EQ(f.count("bcc"), 0u);
  // The stored parts follow the header unchanged.
  ASSERT_GE(pdu.size(), first.size() + second.size());
  // Compares the last 3000 bytes of the PDU with the two parts joined.
  EXPECT_EQ(std::string(pdu.end() - static_cast<long>(first.size() + second.size()), pdu.end()), first + second);
  Respond(g_requests[0], SendConf("4660", 128));
  EXPECT_EQ(Final(), "done 1");
  EXPECT_EQ(MaxProgress(), 100u);
  EXPECT_EQ(Phases(), "up, down");
  EXPECT_EQ(Header(id)->sentStatus, 2u);
  EXPECT_EQ(Utf8(Header(id)->part.mms.serverMessageId), "srv-4660");

  // Its delivery report sets the delivered byte and names the recipient.
  ASSERT_EQ(Push(Pdu(R"([["message-type",134],["mms-version",16],["message-id","srv-4660"],)"
                     R"(["to","4712/TYPE=PLMN"],["date",1798761600],["status",129]])")),
            0u);
  Pump();
  // The report is matched to the sent message by the server message id that the confirmation
  // brought.
  EXPECT_EQ(Header(id)->delivered, 1);
  EXPECT_EQ(g_delivered, "4712/TYPE=PLMN 129");
  // Same message, but with status 132: the push is refused at the call.
  EXPECT_EQ(Push(Pdu(R"([["message-type",134],["mms-version",16],["message-id","srv-4660"],)"
                     R"(["to","4712/TYPE=PLMN"],["date",1798761600],["status",132]])")),
            EWAPBadServerResponse);
}

// A response status, whether the confirmation carries the send's own transaction id, and the error
// and sent status expected from them.
struct SendCase {
  const char* name;
  int responseStatus;
  bool ownId;
  uint32_t error;
  uint32_t sentStatus;
};

TEST_F(Sending, RefusedAndForeignConfirmationsMarkTheMessageFailed) {
  // The known refusals keep a fixed distance: 129 + 378 = 507, 130 + 378 = 508 and 136 + 378 =
  // 514. Status 140 does not become 518 but falls back to the general 500. The last row has the
  // good status 128 and fails on its transaction id alone.
  const SendCase cases[] = {
      {"unspecified", 129, true, 507, 3},
      {"service denied", 130, true, 508, 3},
      {"unsupported", 136, true, 514, 3},
      {"unknown status", 140, true, 500, 3},
      {"foreign transaction id", 128, false, 51, 3},
  };
  int n = 0;
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_requests.clear();
    caller_.seen.clear();
    const int32_t id = Outgoing({std::string("\x84\x83hi", 4)});
    ASSERT_EQ(TM_SendMessageAsync(&caller_.base, id), 0u);
    Pump();
    ASSERT_EQ(g_requests.size(), 1u);
    // The engine numbers its sends from 4660 upwards, so the five cases use 4660 to 4664, and an
    // extra send inside the loop would break the count.
    const std::string tid = std::to_string(4660 + n++);
    EXPECT_EQ(Read(PullBody(g_requests[0]))["transaction-id"], "\"" + tid + "\"");
    Respond(g_requests[0], SendConf(c.ownId ? tid : "999", c.responseStatus));
    EXPECT_EQ(Final(), "error " + std::to_string(c.error));
    EXPECT_EQ(Header(id)->sentStatus, c.sentStatus);
  }
}

// An error status at the start of the response ends the send; no end event follows and none is
// needed.
TEST_F(Sending, AnHttpRefusalOfASendIsItsFailure) {
  const int32_t id = Outgoing({std::string("\x84\x83hi", 4)});
  ASSERT_EQ(TM_SendMessageAsync(&caller_.base, id), 0u);
  Pump();
  ASSERT_EQ(g_requests.size(), 1u);
  PullBody(g_requests[0]);
  Status(ETSN_MM1HandleMessageStart, g_requests[0], EHTTPMethodNotAllowed);
  Pump();
  EXPECT_EQ(Final(), "error 1001");
  EXPECT_EQ(Header(id)->sentStatus, 3u);
}

// Cancels at two moments: before the transport has been asked, where the engine ends the send
// alone, and after, where the transport must be told.
TEST_F(Sending, ACancelledSendIsMarkedCancelled) {
  const int32_t id = Outgoing({std::string("\x84\x83hi", 4)});
  ASSERT_EQ(TM_SendMessageAsync(&caller_.base, id), 0u);
  // Before the header commit is done: ends at the next step.
  EXPECT_EQ(TM_SendMessageCancel(id), 0u);
  Pump();
  EXPECT_EQ(Final(), "error 506");
  EXPECT_EQ(Header(id)->sentStatus, 4u);
  // The cancel came before the first Pump, so no POST was started.
  EXPECT_TRUE(g_requests.empty());
  // With the transport holding it: the cancel goes to the transport.
  caller_.seen.clear();
  // The cancelled message keeps its id and can be sent again.
  ASSERT_EQ(TM_SendMessageAsync(&caller_.base, id), 0u);
  Pump();
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(TM_SendMessageCancel(id), 0u);
  // A second cancel is accepted too, but adds no second request: the count below stays at the POST
  // and one cancel.
  EXPECT_EQ(TM_SendMessageCancel(id), 0u);
  Pump();
  ASSERT_EQ(g_requests.size(), 2u);
  EXPECT_EQ(g_requests[1].event, ETSN_MM1UPMmsPostCancel);
  EXPECT_EQ(g_requests[1].handle, g_requests[0].handle);
  EXPECT_EQ(Final(), "error 506");
  EXPECT_EQ(Header(id)->sentStatus, 4u);
  // After the send has ended the same call is refused.
  EXPECT_EQ(TM_SendMessageCancel(id), EInvalidMsgId);
}

TEST_F(Transactions, AnEntryWhoseRetrievalWasCutOffIsRetrievedLater) {
  ASSERT_EQ(Push(Pdu(NotificationJson("T1", kLocation))), 0u);
  Pump();
  ASSERT_EQ(g_requests.size(), 1u);
  const int32_t id = OnlyInboxId();
  ASSERT_NE(id, -1);
  // The program stops in the middle of the GET; the store is read again.
  DAL_ApplicationUnInitialise();
  // The shutdown in the middle of the GET counted the blocks of the unfinished transaction. They
  // are expected, so the count starts again for the TearDown check.
  g_blocks_left = 0;
  ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
  ASSERT_NE(Header(id), nullptr);
  EXPECT_EQ(Header(id)->retrieved, 0);
  // The flag was stored with the entry, so after the restart it still shows that the server has
  // had no answer.
  EXPECT_EQ(Header(id)->pendingAck, 1);
  g_requests.clear();
  caller_.seen.clear();
  // Picks the entry up by its id alone: it is fetched again from the stored location and then
  // answered with status 129, as an uninterrupted retrieval would be.
  ASSERT_EQ(TM_ProcessAckForMessage(&caller_.base, id), 0u);
  Pump();
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_EQ(g_requests[0].url, kLocation);
  Respond(g_requests[0], Pdu(kRetrieveConf));
  ASSERT_EQ(g_requests.size(), 2u);
  EXPECT_EQ(Read(PullBody(g_requests[1]))["status"], "129");
  Respond(g_requests[1], {});
  EXPECT_EQ(Final(), "done 0");
  EXPECT_EQ(Header(id)->retrieved, 1);
  EXPECT_EQ(Header(id)->pendingAck, 0);
  // Nothing is pending any more, so a repeat is refused.
  EXPECT_EQ(TM_ProcessAckForMessage(&caller_.base, id), ENotifyAlreadyProcessed);
}

// The parts written before the failure must not remain as a damaged message, and the server must
// not be told that the message was retrieved.
TEST_F(Transactions, ARetrievalThatFailsAfterItsFirstPartsDeletesThemAndIsNotAnswered) {
  ASSERT_EQ(Push(Pdu(NotificationJson("T1", kLocation))), 0u);
  Pump();
  ASSERT_EQ(g_requests.size(), 1u);
  const int32_t id = OnlyInboxId();
  const Bytes conf = Pdu(kRetrieveConf);
  Status(ETSN_MM1HandleMessageStart, g_requests[0], 0);
  Data(g_requests[0], conf);
  // More body data after the complete response, so that storing is well under way when the error
  // arrives.
  Data(g_requests[0], Bytes(500, 'x'));
  // The transport ends it as failed (a response cut at the receive maximum).
  Status(ETSN_MM1HandleMessageEnd, g_requests[0], EOutOfMemory);
  Pump();
  EXPECT_EQ(Final(), "error 1");
  EXPECT_EQ(g_requests.size(), 1u) << "no m-notifyresp-ind";
  EXPECT_EQ(Header(id)->retrieved, 0);
  // Still pending, so the entry can be taken up again later.
  EXPECT_EQ(Header(id)->pendingAck, 1);
  EXPECT_TRUE(StoredBody(id).empty());
  // On failure the network goes down before the retrieval is reported as ended, and there is no
  // "ack".
  EXPECT_EQ(Phases(), "retrieve, up, down, retrieved 1");
}

TEST_F(Transactions, AMessageLargerThanTheFreeSpaceIsNotFetched) {
  // The free space counts at most 0xFFFFFFFF bytes: never more than this size.
  ASSERT_EQ(Push(Pdu(NotificationJson("T7", kLocation, 0xFFFFFFFFU))), 0u);
  Pump();
  // The refusal comes after the push was accepted, so it reaches the caller as an event and not as
  // the return value.
  EXPECT_EQ(Final(), "error 52");
  EXPECT_TRUE(g_requests.empty());
  EXPECT_EQ(Header(OnlyInboxId())->retrieved, 0);
}

// Only 10 bytes are announced, but the text alone has 11 and headers come before it, so the pieces
// of 5 soon pass the announced size.
TEST_F(Transactions, ProgressOfAMessageLargerThanAnnouncedStopsAt100) {
  ASSERT_EQ(Push(Pdu(NotificationJson("T8", kLocation, 10))), 0u);
  Pump();
  ASSERT_EQ(g_requests.size(), 1u);
  Respond(g_requests[0], Pdu(kRetrieveConf), 5);
  EXPECT_EQ(MaxProgress(), 100u);
  ASSERT_EQ(g_requests.size(), 2u);
  PullBody(g_requests[1]);
  Respond(g_requests[1], {});
  EXPECT_EQ(Final(), "done 0");
}

TEST_F(Transactions, WithoutAServerTheAnswersReportTheGetterOrABadConfiguration) {
  // Deferring leaves an answered entry in the store with no transaction running, which the direct
  // MM1 calls below need.
  g_condition = kMmsRetrieveDeferred;
  ASSERT_EQ(Push(Pdu(NotificationJson("T6", kLocation))), 0u);
  Pump();
  ASSERT_EQ(g_requests.size(), 1u);
  Respond(g_requests[0], {});
  const int32_t id = OnlyInboxId();
  // Starts from the hooks now installed and replaces one, so the rest keep working.
  MmsDeviceOps ops = mms_DeviceOps();
  ops.MMS_DeviceConfigDefaultServer = [](MSafeString*) { return 7; };
  mms_InstallDeviceOps(ops);
  mm_testing::Completions owner{{mm_testing::Record}, {}};
  // The notification answer passes on the getter's own code, 7, while the acknowledgement turns 7
  // and 1 alike into ESysBadConfig.
  EXPECT_EQ(MM1_SendMMSNotificationRespAsync(&owner.base, id, 129), 7u);
  EXPECT_EQ(MM1_SendAcknowledgeIndAsync(&owner.base, id), ESysBadConfig);
  ops.MMS_DeviceConfigDefaultServer = [](MSafeString*) { return 1; };
  mms_InstallDeviceOps(ops);
  EXPECT_EQ(MM1_SendAcknowledgeIndAsync(&owner.base, id), ESysBadConfig);
  EXPECT_EQ(MM1_GetMessageTransactionState(id), 0u);
  Pump();
  // A refusal by return value is the whole result: the owner must not get an event as well.
  EXPECT_TRUE(owner.seen.empty());
}

// The same HTTP status that fails a send with error 1001 does not fail an answer: the operation
// ends as done and the entry no longer waits to be answered.
TEST_F(Transactions, AnAnswerTheServerRefusesWithAnHttpStatusCountsAsDone) {
  g_condition = kMmsRetrieveDeferred;
  ASSERT_EQ(Push(Pdu(NotificationJson("T5", kLocation))), 0u);
  Pump();
  ASSERT_EQ(g_requests.size(), 1u);
  PullBody(g_requests[0]);
  Status(ETSN_MM1HandleMessageStart, g_requests[0], EHTTPMethodNotAllowed);
  Pump();
  EXPECT_EQ(Final(), "done 0");
  EXPECT_EQ(Header(OnlyInboxId())->pendingAck, 0);
}

}  // namespace
