// Streams, topology and the framework control over a host API that records
// every command and answers them as the test says: the records and command
// numbers the driver sends, the payload map, the slot model, attachment and
// topology bookkeeping, queries, deletion and the event callback.
#include "kvd/stream/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "kvd/kvdmsg/kvdmsg.h"
#include "kvd/kvdprop/kvd_device_ops.h"
#include "kvd/kvdprop/kvd_net_ops.h"
#include "kvd/kvdprop/kvd_srtp_ops.h"
#include "kvd/kvdprop/kvd_tone_ops.h"
#include "kvd/kvdprop/kvd_video_ops.h"
#include "platform/kernel/klock.h"

using namespace kvd;

namespace {

// Drives the stream driver through its own entry points and checks the commands it hands to the
// host API. The synchronous and asynchronous ioctls both end in Record, which logs the command in
// gSent, picks the status from gFailCmds and fills in answers, for statistics by raising an event
// through the saved callback. The driver's other neighbours are lambdas that log into gSeams or
// return values held there. SetUp resets all this shared state, so a test sets its knobs
// afterwards. Most tests call Start, create a stream from Active(), clear the log, act, and then
// read the log with Sent.
struct SentCmd {
  // For the extended format op1 is the byte count of data and op2 stays 0; otherwise op1 and op2
  // are the plain operands and data is empty.
  uint16_t handle, cmd, format, op1, op2;
  std::vector<uint8_t> data;
  bool async;
};

std::vector<SentCmd> gSent;
std::set<uint16_t> gFailCmds;    // commands answered with status 1
std::set<uint16_t> gFailOpens;   // device types whose open is refused
// Handles go out in the order of the opens, so a test can predict them: the fourth successful open
// after a reset returns HAPIVHD0 + 3.
uint16_t gNextVhd = HAPIVHD0;
HAPICALLBACK gCb = nullptr;
uint16_t gJitterStatus0 = 0;     // first word of the jitter status
bool gAnswerRtpStats = true;
// Synchronous commands issued with interrupts off: the framework answers
// from its own thread, which needs them on, so each such call times out.
int gSyncWithIrqsOff = 0;

// Everything the driver asks of its neighbours, together with the answers they give. Assigning a
// fresh SeamLog clears the logs and puts the answers back to their defaults at the same time.
struct SeamLog {
  std::vector<std::pair<int, int>> enables;
  std::vector<std::pair<int, int>> callsetups;
  std::vector<int> installs;  // dev * 1000 + handle
  std::vector<int> kills, egress, ingress, srtpClears;
  std::vector<int> packets;  // stream * 10 + kind
  // Not just an input: the devInstall hook overwrites the entry, with -1 when the handle is -1,
  // and devType reads it back.
  int devType[kNumDevices] = {0, 0};
  int toneActive = 0;
  int egrToneMode = 0;
  int sockErr = 0;
  int video = 1;
} gSeams;

}  // namespace

// The host API as the driver sees it.
int hapiInit(HAPICALLBACK cb, int) {
  // Kept so that Record can raise a framework event while a command is still being handled.
  gCb = cb;
  return 0;
}

void hapiTerm() { gCb = nullptr; }

uint16_t hapiOpen(uint16_t type, HAPICALLBACK, uint16_t) {
  // A refused open returns before the counter moves, so it leaves no gap in the handle numbers.
  if (gFailOpens.count(type)) return HAPI_NO_DEVICE;
  return gNextVhd++;
}

namespace {

// Logs first and answers second. Both ioctl entry points share it, and an asynchronous command is
// answered just as immediately as a synchronous one; the flag is there for the interrupt check.
int Record(HAPI_CMD* c, bool async) {
  SentCmd s{c->hsxdevhdl, c->hsxcmd, c->hsxformat, c->hsxop1, 0, {}, async};
  if (c->hsxformat == HAPI_FORMAT_EXT) {
    auto* p = static_cast<uint8_t*>(c->hsxop2.ref);
    // The bytes are copied because the log outlives the caller's buffer, and because the answers
    // below overwrite that same buffer. For a read command the log therefore shows what the driver
    // passed in, not what it got back.
    s.data.assign(p, p + c->hsxop1);
  } else {
    s.op2 = c->hsxop2.val;
  }
  gSent.push_back(s);
  if (!async && irqs_disabled()) ++gSyncWithIrqsOff;
  // Comes after logging, so a refused command still appears in gSent, and before the answers, so
  // the caller's buffer is left untouched on failure.
  if (gFailCmds.count(c->hsxcmd)) return 1;
  // Configuration reads answer zeros.
  for (uint16_t read : {kCmdToneRelayCfgRead, kCmdJitterCfgRead, kCmdRtpCfgRead, kCmdVideoCfgRead}) {
    if (c->hsxcmd == read) memset(c->hsxop2.ref, 0, c->hsxop1);
  }
  if (c->hsxcmd == kCmdJitterStatus) {
    memset(c->hsxop2.ref, 0, c->hsxop1);
    memcpy(c->hsxop2.ref, &gJitterStatus0, 2);
  }
  if (c->hsxcmd == kCmdRtpStatsGet && gAnswerRtpStats) {
    // 30 half-words make 15 words, each with its high half first: word n is d[2n] and d[2n + 1],
    // so the 7 in d[3] is the low half of word 1.
    uint16_t d[30] = {};
    d[3] = 7;  // word 1 = 7
    HAPI_EVT e{c->hsxdevhdl, kEvtRtpStats, HAPI_EVT_FORMAT_EXT, sizeof d, {}};
    e.hsxop2.ref = d;
    // The event arrives on the calling thread before the ioctl returns, so whoever waits for it
    // afterwards finds it already delivered. The data is on this stack frame and is valid just for
    // the duration of the callback.
    gCb(&e, 0);
  }
  return 0;
}

}  // namespace

int hapiIOctl(HAPI_CMD* c, int) { return Record(c, false); }
int hapiAsyncIOctl(HAPI_CMD* c, int) { return Record(c, true); }

namespace {

// Gives each test zeroed driver properties, fresh hooks and an initialised driver, but no open
// handles; a test that needs streams calls Start or hdspStartup itself.
class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSent.clear();
    gFailCmds.clear();
    gFailOpens.clear();
    gNextVhd = HAPIVHD0;
    gJitterStatus0 = 0;
    gAnswerRtpStats = true;
    gSyncWithIrqsOff = 0;
    gSeams = SeamLog{};
    memset(&kvdProp, 0, sizeof kvdProp);
    kvdProp.halHandle[0] = 0;
    kvdProp.halHandle[1] = 1;
    // Device numbers start at 0, so a zeroed list would read as device 0 attached twice to every
    // stream; -1 marks an empty place.
    for (auto& a : kvdProp.attached) a[0] = a[1] = -1;
    InstallOps();
    ASSERT_EQ(bosSemInit(), BOS_STATUS_OK);
    ASSERT_EQ(hdspInit(), 0);
  }

  void TearDown() override {
    // Checked before shutdown, so commands that shutdown itself sends do not count towards the
    // result.
    EXPECT_EQ(gSyncWithIrqsOff, 0) << "a synchronous command sent with interrupts off";
    hdspShutdown();
    bosSemTerm();
  }

  // Value-initialises each table before filling it, so no hook from an earlier test survives. The
  // lambdas capture nothing and keep their state in gSeams, which means that resetting gSeams
  // resets them too.
  static void InstallOps() {
    kvdDeviceOps = KVD_DEVICE_OPS{};
    kvdToneOps = KVD_TONE_OPS{};
    kvdSrtpOps = KVD_SRTP_OPS{};
    kvdNetOps = KVD_NET_OPS{};
    kvdVideoOps = KVD_VIDEO_OPS{};
    kvdDeviceOps.devType = [](int d) { return gSeams.devType[d]; };
    kvdDeviceOps.devInstall = [](int d, int type, int handle, int) {
      // Packs both arguments into one number: device 1 with handle 1 gives 1001, and device 0 with
      // handle -1 gives -1.
      gSeams.installs.push_back(d * 1000 + handle);
      gSeams.devType[d] = handle == -1 ? -1 : type;
    };
    kvdDeviceOps.devEnable = [](int d, int on) { gSeams.enables.emplace_back(d, on); };
    kvdDeviceOps.devCallsetup = [](int d, int on) {
      gSeams.callsetups.emplace_back(d, on);
      return 0;
    };
    kvdDeviceOps.devEgrToneMode = [](int) { return gSeams.egrToneMode; };
    kvdToneOps.streamEgrToneActive = [](int) { return gSeams.toneActive; };
    kvdToneOps.ringEvent = [](int, int, int, int, int) {};
    kvdToneOps.toneInit = [] {};
    kvdSrtpOps.srtpSet = [](int, const void*) { return 0; };
    kvdSrtpOps.srtpClear = [](int st) { gSeams.srtpClears.push_back(st); };
    kvdNetOps.netThreadKill = [](int st) {
      gSeams.kills.push_back(st);
      return 0;
    };
    kvdNetOps.netStartEgress = [](int st) {
      gSeams.egress.push_back(st);
      return 0;
    };
    kvdNetOps.netStartIngress = [](int st) {
      gSeams.ingress.push_back(st);
      return 0;
    };
    kvdNetOps.sockCheck = [](int) { return gSeams.sockErr; };
    kvdVideoOps.videoService = [] { return gSeams.video; };
    kvdNetOps.dspPacket = [](int st, const KVD_PKT_HDR* h, int) {
      // Stream 0 with kind k is logged as k and stream 1 as 10 + k, so one number tells both apart
      // while kinds stay below 10.
      gSeams.packets.push_back(st * 10 + h->kind);
      return 0;
    };
  }

  // Start-up as the module does it, then a clean command log.
  void Start() {
    ASSERT_EQ(hdspStartup(), 0);
    // Runs over all kNumStreams records, including those whose stream was not opened, so each
    // later update is compared against known defaults.
    for (int s = 0; s < kNumStreams; ++s) initStreamParm(s, kvdProp.streamParm[s]);
    topologyReset();
    // Start-up sends commands of its own, such as the line canceller's connection; dropping them
    // lets the tests count exactly what their own calls cause.
    gSent.clear();
  }

  static KVD_STREAM_PARM Defaults() {
    KVD_STREAM_PARM p;
    initStreamParm(0, &p);
    return p;
  }

  // A G.711 record, active, with a payload map.
  static KVD_STREAM_PARM Active() {
    // Starts from the defaults so that fields not named here count as unchanged. No sockets are
    // set, so a stream made from this record starts no network threads unless the test adds them.
    KVD_STREAM_PARM p = Defaults();
    p.codec = 0;
    p.pktPeriod = 20;
    p.vadMode = 0;
    p.plcMode = 1;
    p.gain = 0;
    p.toneRelay = 0;
    p.cnxMode = KVDCNXMODE_TXRX;
    p.ingressMap.count = 1;
    // One entry, codec 0 under payload type 0, used for both directions.
    p.ingressMap.entry[0] = {0, 0};
    p.egressMap = p.ingressMap;
    return p;
  }

  // For voice streams; video tests call streamCreate themselves with their media type.
  static int Create(const KVD_STREAM_PARM& p, int* id) { return streamCreate(&p, kMediaVoice, id); }

  // Returns copies in sending order, so a result stays usable after gSent is cleared.
  static std::vector<SentCmd> Sent(uint16_t cmd) {
    std::vector<SentCmd> out;
    for (const SentCmd& c : gSent) {
      if (c.cmd == cmd) out.push_back(c);
    }
    return out;
  }

  // Reads the logged bytes back as a connect record; the size check catches a command whose length
  // does not match the structure.
  static SWB_CONNECT_REC Sb(const SentCmd& c) {
    SWB_CONNECT_REC r{};
    EXPECT_EQ(c.data.size(), sizeof r);
    memcpy(&r, c.data.data(), sizeof r);
    return r;
  }
};

// The two directions signal an unknown codec differently: 0xFF towards the framework, -1 from it.
// The telephone-event codec has no framework number, which later tests use to make an update fail.
TEST_F(StreamTest, CodecMapBothWays) {
  EXPECT_EQ(kvdCodecToFramework(0), 0);
  EXPECT_EQ(kvdCodecToFramework(7), 6);
  EXPECT_EQ(kvdCodecToFramework(18), 21);
  EXPECT_EQ(kvdCodecToFramework(kCodecNte), 0xFF);
  EXPECT_EQ(kvdCodecToFramework(-1), 0xFF);
  EXPECT_EQ(kvdCodecFromFramework(6), 7);
  EXPECT_EQ(kvdCodecFromFramework(0), 0);
  EXPECT_EQ(kvdCodecFromFramework(90), 23);
  EXPECT_EQ(kvdCodecFromFramework(77), -1);
}

TEST_F(StreamTest, PayloadMapWritesTheTableAndTheTelephoneEventType) {
  KVD_PT_MAP m{};
  m.count = 3;
  m.entry[0] = {0, 0};
  m.entry[1] = {kCodecNte, 101};
  m.entry[2] = {18, 97};
  // The third argument's entries split up: the telephone-event entry goes to a field of its own
  // and the others go into the table. The second argument picks the direction, 1 for ingress and 0
  // for egress.
  EXPECT_EQ(setRTPPayloadType(0x51, 1, &m), 0);
  auto nte = Sent(kCmdRtpField);
  ASSERT_EQ(nte.size(), 1u);
  EXPECT_EQ(nte[0].op1, kRtpCfgNteIngress);
  EXPECT_EQ(nte[0].op2, 101);
  auto writes = Sent(kCmdRtpCfgWrite);
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_EQ(writes[0].data.size(), kRtpCfgBytes);
  uint16_t table[kPtTableEntries];
  // The whole configuration block is written back, so the table has to be picked out at its
  // offset.
  memcpy(table, writes[0].data.data() + kRtpCfgMapIngress, sizeof table);
  EXPECT_EQ(table[0], 0x0000);
  // Codec 18 is framework codec 21 (0x15) and its payload type is 97 (0x61), which pack to 0x6115.
  // The places after the map's last entry repeat that entry instead of staying empty.
  for (int i = 1; i < kPtTableEntries; ++i) EXPECT_EQ(table[i], 0x6115) << i;

  gSent.clear();
  m.count = 1;
  m.entry[0] = {kCodecNte, 96};
  EXPECT_EQ(setRTPPayloadType(0x51, 0, &m), 0);
  // With nothing but a telephone-event entry there is no codec to put in the table, so the table
  // is not written at all.
  EXPECT_TRUE(Sent(kCmdRtpCfgWrite).empty());
  EXPECT_EQ(Sent(kCmdRtpField).at(0).op1, kRtpCfgNteEgress);

  m.count = 36;
  // Counts outside the map, too large or negative, are refused.
  EXPECT_EQ(setRTPPayloadType(0x51, 0, &m), -1);
  m.count = -1;
  EXPECT_EQ(setRTPPayloadType(0x51, 0, &m), -1);
}

TEST_F(StreamTest, StartOpensThreeVoiceVhdsAndConnectsTheLineCanceller) {
  ASSERT_EQ(hdspStartup(), 0);
  for (int s = 0; s < 3; ++s) {
    // The three voice opens come first and take HAPIVHD0 to HAPIVHD0 + 2; the line canceller
    // follows with + 3.
    EXPECT_EQ(kvdProp.streams[s].netVhd, HAPIVHD0 + s);
    EXPECT_EQ(kvdProp.streams[s].vhdKind, kVhdKindVoice);
    EXPECT_TRUE(streamIdValid(s));
  }
  EXPECT_FALSE(streamIdValid(3));
  EXPECT_EQ(kvdProp.lineVhd[0], HAPIVHD0 + 3);
  auto sb = Sent(kCmdSwbConnect);
  ASSERT_EQ(sb.size(), 1u);
  SWB_CONNECT_REC r = Sb(sb[0]);
  EXPECT_EQ(r.srcHandle, 0);
  EXPECT_EQ(r.srcDir, 0);
  EXPECT_EQ(r.dstHandle, HAPIVHD0 + 3);
  EXPECT_EQ(r.dstDir, 1);
  EXPECT_EQ(r.duplex, 1);
  EXPECT_EQ(gSeams.installs, std::vector<int>{0});
  auto parm = Sent(kCmdVoiceParm);
  // One parameter command per voice stream.
  ASSERT_EQ(parm.size(), 3u);
  EXPECT_EQ(parm[0].op2, 1000);
}

TEST_F(StreamTest, StartFailures) {
  gFailOpens = {kVhdTypeLineEcan};
  EXPECT_EQ(hdspStartup(), -1);
  // The only install logged is the one with handle -1, so the device never becomes valid when its
  // line canceller cannot be opened.
  EXPECT_EQ(gSeams.installs, std::vector<int>{-1});  // device 0, handle -1
  EXPECT_FALSE(kvdDevIdValid(0));

  // Zeroed properties let start-up run again from nothing within the same test.
  memset(&kvdProp, 0, sizeof kvdProp);
  gFailOpens = {kVhdTypeVoice};
  EXPECT_EQ(hdspStartup(), -1);
  EXPECT_FALSE(streamIdValid(0));

  // A video VHD the framework refuses leaves voice going.
  memset(&kvdProp, 0, sizeof kvdProp);
  kvdProp.videoFlag = 1;
  gSeams.installs.clear();
  gFailOpens = {kVhdTypeVideo};
  EXPECT_EQ(hdspStartup(), 0);
  EXPECT_TRUE(streamIdValid(2));
  EXPECT_FALSE(streamIdValid(3));
  // Both devices are installed, device 0 with handle 0 and device 1 with handle 1, although the
  // video stream could not be opened. The video device gets no line canceller.
  EXPECT_EQ(gSeams.installs, (std::vector<int>{0, 1001}));
  EXPECT_EQ(kvdProp.lineVhd[1], kNoLineVhd);

  memset(&kvdProp, 0, sizeof kvdProp);
  kvdProp.videoFlag = 1;
  gFailOpens.clear();
  EXPECT_EQ(hdspStartup(), 0);
  EXPECT_TRUE(kvdIsVideoStream(3));
  EXPECT_EQ(kvdProp.streams[3].vhdKind, kVhdKindVideo);

  // Without a video service no video VHD is asked for.
  memset(&kvdProp, 0, sizeof kvdProp);
  kvdProp.videoFlag = 1;
  gSeams.video = 0;
  // The counter restarts so that the line canceller's handle can be predicted again: three voice
  // opens, then the line as the fourth.
  gNextVhd = HAPIVHD0;
  EXPECT_EQ(hdspStartup(), 0);
  EXPECT_FALSE(streamIdValid(3));
  EXPECT_EQ(kvdProp.lineVhd[0], HAPIVHD0 + 3);
}

TEST_F(StreamTest, FourthVoiceStreamIsRefused) {
  Start();
  const KVD_STREAM_PARM p = Active();
  // Creation takes the lowest free slot, so the ids come out as 0, 1, 2.
  for (int want = 0; want < 3; ++want) {
    int id = -1;
    ASSERT_EQ(Create(p, &id), 0);
    EXPECT_EQ(id, want);
    EXPECT_EQ(kvdProp.streams[want].vhdMode, kVhdModeActive);
  }
  // A marker value: a refused creation must leave the caller's id as it was.
  int id = 77;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Create(p, &id), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unable to create stream of type (0)"), std::string::npos);
  EXPECT_EQ(id, 77);
  // Video was not enabled before Start, so there is no video stream to hand out.
  EXPECT_EQ(streamCreate(&p, kMediaVideo, &id), -1);
}

// A creation that fails after its update started the stream leaves the
// freed slot idle: threads stopped, framework mode 0, SRTP cleared.
TEST_F(StreamTest, AFailedCreationLeavesNothingRunning) {
  Start();
  struct Case {
    const char* name;
    int codec;
    int sockErr;
    std::vector<int> kills;
  } cases[] = {
      {"unknown codec, threads started", kCodecNte, 0, {0}},
      {"bad socket, record not stored", 0, 9, {}},
  };
  // The cases fail at different points. With the unknown codec the sockets are good, the threads
  // start and must be killed again. With the bad socket the record is refused before any thread
  // starts, so the kill log stays empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gSeams = SeamLog{};
    InstallOps();
    KVD_STREAM_PARM p = Active();
    p.codec = c.codec;
    p.rtpSock = 5;
    p.rtcpSock = 6;
    gSeams.sockErr = c.sockErr;
    gSent.clear();
    int id = 77;
    EXPECT_EQ(Create(p, &id), -1);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(gSeams.kills, c.kills);
    EXPECT_EQ(kvdProp.streams[0].state, 0);
    EXPECT_EQ(kvdProp.streams[0].vhdMode, 0);
    EXPECT_EQ(StreamParm(0).cnxMode, KVDCNXMODE_INACTIVE);
    auto mode = Sent(kCmdSetMode);
    ASSERT_FALSE(mode.empty());
    // It is the last mode command that counts: an earlier one may have switched the stream on, but
    // the final state must be mode 0.
    EXPECT_EQ(mode.back().op1, 0);
    EXPECT_EQ(gSeams.srtpClears, std::vector<int>{0});
  }
  // The slot is taken again and started afresh.
  gSeams.sockErr = 0;
  KVD_STREAM_PARM p = Active();
  p.rtpSock = 5;
  p.rtcpSock = 6;
  int id = -1;
  ASSERT_EQ(Create(p, &id), 0);
  // Id 0 rather than 1 shows that neither failed creation kept the slot.
  EXPECT_EQ(id, 0);
  EXPECT_EQ(gSeams.egress, std::vector<int>{0});
}

TEST_F(StreamTest, ModifyOnAFreeSlotIsRefused) {
  Start();
  const KVD_STREAM_PARM p = Active();
  // Slot 1 is open but was not created, slot 3 does not exist here and -1 is out of range. All
  // three are turned away before any command goes out.
  EXPECT_EQ(streamModify(1, &p), -1);
  EXPECT_EQ(streamModify(3, &p), -1);
  EXPECT_EQ(streamModify(-1, &p), -1);
  EXPECT_TRUE(gSent.empty());
}

TEST_F(StreamTest, OnlyChangedSettingsAreSent) {
  Start();
  KVD_STREAM_PARM p = Active();
  int id = -1;
  ASSERT_EQ(Create(p, &id), 0);
  EXPECT_EQ(Sent(kCmdSetCodec).size() + Sent(kCmdVoiceParm).size(), 2u);  // defaults: codec and period
  EXPECT_EQ(Sent(kCmdVoiceOption).size(), 2u);                              // noise and concealment, gain
  EXPECT_EQ(gSeams.egress, std::vector<int>{}) << "no sockets: no threads";

  // The same record again: no codec command at all.
  gSent.clear();
  ASSERT_EQ(streamModify(id, &p), 0);
  for (uint16_t c : {kCmdSetCodec, kCmdVoiceParm, kCmdVoiceOption, kCmdToneRelayCfgRead, kCmdJitterCfgRead}) {
    EXPECT_TRUE(Sent(c).empty()) << std::hex << c;
  }
  EXPECT_EQ(Sent(kCmdRtpCfgWrite).size(), 2u);  // both payload maps
  // The mode goes out even when the record is unchanged, as the payload maps do; the codec,
  // period, option, tone relay and jitter settings are the ones sent on change.
  ASSERT_EQ(Sent(kCmdSetMode).size(), 1u);
  EXPECT_EQ(Sent(kCmdSetMode)[0].op1, kVhdModeActive);
  EXPECT_TRUE(Sent(kCmdRtpStatsReset).empty());

  // Only the gain: of the codec commands only 0x309B parameter 2.
  gSent.clear();
  p.gain = -6;
  // A one-shot request: the update carries it out and stores the flag as 0, so it does not remain
  // set in the stream's record.
  p.resetStats = 1;
  ASSERT_EQ(streamModify(id, &p), 0);
  auto opt = Sent(kCmdVoiceOption);
  ASSERT_EQ(opt.size(), 1u);
  EXPECT_EQ(opt[0].op1, 2);
  EXPECT_EQ(opt[0].op2, kvddBtoQ12(-6));
  EXPECT_TRUE(Sent(kCmdSetCodec).empty());
  EXPECT_EQ(Sent(kCmdRtpStatsReset).size(), 1u);
  EXPECT_EQ(StreamParm(id).resetStats, 0);
  EXPECT_EQ(StreamParm(id).gain, -6);

  // A running stream changes its codec with 0x3088.
  gSent.clear();
  p.codec = 7;
  p.vadMode = 1;
  ASSERT_EQ(streamModify(id, &p), 0);
  auto codec = Sent(kCmdSetCodec);
  ASSERT_EQ(codec.size(), 1u);
  // Framework codec 6 in the low byte and the new VAD mode 1 in the high byte give 262. The second
  // operand is the period in samples, 20 ms * 8 = 160.
  EXPECT_EQ(codec[0].op1, 6 + 1 * 256);
  EXPECT_EQ(codec[0].op2, 20 * 8);

  // An unknown codec is the one setting that fails the update.
  p.codec = kCodecNte;
  EXPECT_EQ(streamModify(id, &p), -1);
}

TEST_F(StreamTest, JitterFollowsTheFlagOnly) {
  Start();
  KVD_STREAM_PARM p = Active();
  p.jitDefaults = 0;
  p.jitMin = 20;
  p.jitMax = 100;
  p.jitNom = 40;
  p.jitOptions = 3;
  int id = -1;
  ASSERT_EQ(Create(p, &id), 0);
  auto w = Sent(kCmdJitterCfgWrite);
  ASSERT_EQ(w.size(), 1u);
  uint16_t cfg[8];
  memcpy(cfg, w[0].data.data(), sizeof cfg);
  // Times are converted from milliseconds to samples at 8 per ms: 20, 100 and 40 become 160, 800
  // and 320, in the order minimum, maximum, nominal. The options word passes through unchanged.
  EXPECT_EQ(cfg[2], 160);
  EXPECT_EQ(cfg[3], 800);
  EXPECT_EQ(cfg[4], 320);
  EXPECT_EQ(cfg[5], 3);

  gSent.clear();
  // jitDefaults stays the same, so a new size alone sends no jitter configuration. A caller cannot
  // retune the buffer by changing jitMax only.
  p.jitMax = 200;
  ASSERT_EQ(streamModify(id, &p), 0);
  EXPECT_TRUE(Sent(kCmdJitterCfgWrite).empty());
}

TEST_F(StreamTest, SocketsStartThreadsByModeAndABadOneRefusesTheRecord) {
  Start();
  KVD_STREAM_PARM p = Active();
  p.cnxMode = KVDCNXMODE_RXONLY;
  p.rtpSock = 5;
  p.rtcpSock = 6;
  int id = -1;
  ASSERT_EQ(Create(p, &id), 0);
  // A stream that only receives needs just the egress thread; ingress must stay stopped.
  EXPECT_EQ(gSeams.egress, std::vector<int>{0});
  EXPECT_TRUE(gSeams.ingress.empty());
  EXPECT_EQ(StreamParm(id).rtpSock, 5);

  p.cnxMode = KVDCNXMODE_TXRX;
  p.rtpSock = 9;
  gSeams.sockErr = 9;  // EBADF
  EXPECT_EQ(streamModify(id, &p), -1);
  // The refusal covers the whole record: neither the new mode nor the new socket number replaces
  // the stored one.
  EXPECT_EQ(StreamParm(id).cnxMode, KVDCNXMODE_RXONLY);
  EXPECT_EQ(StreamParm(id).rtpSock, 5);

  gSeams.sockErr = 0;
  p.cnxMode = KVDCNXMODE_INACTIVE;
  ASSERT_EQ(streamModify(id, &p), 0);
  EXPECT_EQ(gSeams.kills, std::vector<int>{0});
  EXPECT_EQ(kvdProp.streams[id].vhdMode, 0);
}

TEST_F(StreamTest, AttachDetachAndDelete) {
  Start();
  int id = -1;
  ASSERT_EQ(Create(Active(), &id), 0);
  const uint16_t vhd = kvdProp.streams[id].netVhd;
  const uint16_t line = kvdProp.lineVhd[0];

  EXPECT_EQ(streamDevAttach(id, 0), 0);
  auto sb = Sent(kCmdSwbConnect);
  ASSERT_EQ(sb.size(), 1u);
  SWB_CONNECT_REC r = Sb(sb[0]);
  EXPECT_EQ(r.srcHandle, vhd);
  EXPECT_EQ(r.srcDir, kPartyStream);
  EXPECT_EQ(r.dstHandle, line);
  EXPECT_EQ(r.dstDir, kPartyDevice);
  EXPECT_EQ(r.duplex, 1);
  EXPECT_EQ(queryCnx(kCnxStreamDev, id, 0), 1);
  EXPECT_EQ(queryCnx(kCnxDevStream, 0, id), 1);
  EXPECT_EQ(getAttDevNum(id), 1);
  EXPECT_EQ(searchDevCnx(0), 1);
  // Filled with -1 because the expected stream id is 0, which a zeroed list would show without any
  // call.
  int list[2] = {-1, -1};
  EXPECT_EQ(streamGetIdListFromDevId(0, list, 2), 0);
  EXPECT_EQ(list[0], id);

  // Twice: connects again, the list keeps one entry.
  EXPECT_EQ(streamDevAttach(id, 0), 0);
  EXPECT_EQ(Sent(kCmdSwbConnect).size(), 2u);
  EXPECT_EQ(getAttDevNum(id), 1);

  // Bad ids and a refused connection.
  EXPECT_EQ(streamDevAttach(3, 0), -1);
  EXPECT_EQ(streamDevAttach(id, 2), -1);
  // A voice stream attaches to a voice device only, so the device is made video for one call and
  // then changed back.
  gSeams.devType[1] = kMediaVideo;
  EXPECT_EQ(streamDevAttach(id, 1), -1);
  gSeams.devType[1] = kMediaVoice;
  gFailCmds = {kCmdSwbConnect};
  EXPECT_EQ(streamDevAttach(1, 0), -1);
  EXPECT_EQ(queryCnx(kCnxStreamDev, 1, 0), 0);
  gFailCmds.clear();

  // A tone in call setup puts the canceller into its call-setup state.
  gSeams.toneActive = 1;
  gSeams.egrToneMode = 2;
  EXPECT_EQ(streamDevDetach(id, 0), 0);
  EXPECT_EQ(gSeams.callsetups, (std::vector<std::pair<int, int>>{{0, 0}}));
  auto dis = Sent(kCmdSwbDisconnect);
  ASSERT_EQ(dis.size(), 1u);
  // Attaching connected both ways, so a single duplex record takes both directions down.
  EXPECT_EQ(Sb(dis[0]).duplex, 1);
  EXPECT_EQ(searchDevCnx(0), 0);
  // With its last stream gone the device is switched off; the pair is device 0, on = 0.
  EXPECT_EQ(gSeams.enables.back(), std::make_pair(0, 0));
  EXPECT_EQ(streamDevDetach(id, 0), -1);  // not in the list any more

  // Delete: the device is detached and the slot is free again.
  ASSERT_EQ(streamDevAttach(id, 0), 0);
  // Cleared after the attach so that the counts below belong to the deletion alone.
  gSent.clear();
  EXPECT_EQ(streamDelete(id), 0);
  EXPECT_EQ(kvdProp.streams[id].state, 0);
  EXPECT_EQ(getAttDevNum(id), 0);
  EXPECT_EQ(queryCnx(kCnxStreamDev, id, 0), 0);
  EXPECT_EQ(Sent(kCmdSwbDisconnect).size(), 1u);
  EXPECT_EQ(Sent(kCmdSwbFlush).size(), 1u);  // the mode left inactive
  EXPECT_EQ(Sent(kCmdSwbFlush)[0].op1, line);
  EXPECT_EQ(gSeams.srtpClears, std::vector<int>{id});
  // The slot is free by now, so a second deletion is refused rather than repeated.
  EXPECT_EQ(streamDelete(id), -1);
  int again = -1;
  ASSERT_EQ(Create(Active(), &again), 0);
  EXPECT_EQ(again, id);
}

TEST_F(StreamTest, TopologyModes) {
  Start();
  int a = -1;
  int b = -1;
  ASSERT_EQ(Create(Active(), &a), 0);
  ASSERT_EQ(Create(Active(), &b), 0);
  gSent.clear();

  // Validation: type 4, mode 3, a device not attached.
  EXPECT_EQ(streamDevTopology(a, b, 4, 1), -1);
  // None of the refused requests may reach the framework, which the empty log confirms.
  EXPECT_EQ(streamDevTopology(a, b, kCnxStreamStream, 3), -1);
  EXPECT_EQ(streamDevTopology(0, a, kCnxDevStream, 1), -1);
  EXPECT_EQ(streamDevTopology(a, 3, kCnxStreamStream, 1), -1);
  EXPECT_TRUE(gSent.empty());

  // Both ways, then one way 1 → 2: only 1 → 2 stays.
  EXPECT_EQ(streamDevTopology(a, b, kCnxStreamStream, kTopoBothWays), 0);
  EXPECT_EQ(queryCnx(kCnxStreamStream, a, b), 1);
  EXPECT_EQ(queryCnx(kCnxStreamStream, b, a), 1);
  // Moving from both ways to one way takes away just the direction that is no longer wanted. The
  // driver compares the request with its table and sends one simplex disconnect for b to a.
  EXPECT_EQ(streamDevTopology(a, b, kCnxStreamStream, kTopoOneWay), 0);
  EXPECT_EQ(queryCnx(kCnxStreamStream, a, b), 1);
  EXPECT_EQ(queryCnx(kCnxStreamStream, b, a), 0);
  auto dis = Sent(kCmdSwbDisconnect);
  ASSERT_EQ(dis.size(), 1u);
  SWB_CONNECT_REC r = Sb(dis[0]);
  EXPECT_EQ(r.srcHandle, kvdProp.streams[b].netVhd);
  EXPECT_EQ(r.dstHandle, kvdProp.streams[a].netVhd);
  EXPECT_EQ(r.duplex, 0);
  EXPECT_EQ(Sent(kCmdSwbConnect).size(), 1u) << "1 → 2 was already there";

  // A refused disconnect leaves the table as it was.
  gFailCmds = {kCmdSwbDisconnect};
  // The table follows the framework: an entry is dropped after the disconnect succeeds, so a
  // failed one can be tried again, as the next call does.
  EXPECT_NE(streamDevTopology(a, b, kCnxStreamStream, kTopoDisconnect), 0);
  EXPECT_EQ(queryCnx(kCnxStreamStream, a, b), 1);
  gFailCmds.clear();
  EXPECT_EQ(streamDevTopology(a, b, kCnxStreamStream, kTopoDisconnect), 0);
  EXPECT_EQ(queryCnx(kCnxStreamStream, a, b), 0);

  // Device to stream one way, on an attached device.
  ASSERT_EQ(streamDevAttach(a, 0), 0);
  // The attach connected both directions, so this request removes stream to device and keeps
  // device to stream.
  EXPECT_EQ(streamDevTopology(0, a, kCnxDevStream, kTopoOneWay), 0);
  EXPECT_EQ(queryCnx(kCnxDevStream, 0, a), 1);
  EXPECT_EQ(queryCnx(kCnxStreamDev, a, 0), 0);
  // Detach removes what is left: one way device → stream.
  gSent.clear();
  EXPECT_EQ(streamDevDetach(a, 0), 0);
  r = Sb(Sent(kCmdSwbDisconnect).at(0));
  // Detach asks the table what is still connected and disconnects exactly that, here with the line
  // handle as source and no duplex.
  EXPECT_EQ(r.srcHandle, kvdProp.lineVhd[0]);
  EXPECT_EQ(r.duplex, 0);
}

TEST_F(StreamTest, Queries) {
  Start();
  KVD_STREAM_PARM p = Active();
  p.vadMode = 2;
  p.cngMode = 1;
  int id = -1;
  ASSERT_EQ(Create(p, &id), 0);
  int32_t v = 0;
  EXPECT_EQ(kvdQueryStream(id, KVDPARM_VOICE_CODEC, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(kvdQueryStream(id, KVDPARM_VOICE_PKTPERIOD, &v), 0);
  EXPECT_EQ(v, 20);
  int32_t sil[2] = {};
  EXPECT_EQ(kvdQueryStream(id, KVDPARM_VOICE_SILSUP, sil), 0);
  // This query fills two integers, the VAD mode and then the comfort noise mode, so the caller
  // must pass room for both.
  EXPECT_EQ(sil[0], 2);
  EXPECT_EQ(sil[1], 1);
  KVD_STREAM_PARM back{};
  EXPECT_EQ(kvdQueryStream(id, KVDPARM_GET_STREAMPARM, &back), 0);
  EXPECT_EQ(memcmp(&back, &StreamParm(id), sizeof back), 0);

  // Table of refusals.
  struct Case {
    // The first six are parameters refused on a valid stream. The last two use parameter 40 on a
    // stream that does not exist and on one that was not created.
    int stream, parm;
  } refused[] = {{id, 44}, {id, 45}, {id, 46}, {id, 50}, {id, 51}, {id, 39}, {3, 40}, {1, 40}};
  for (const Case& c : refused) EXPECT_EQ(kvdQueryStream(c.stream, c.parm, &v), -1) << c.stream << " " << c.parm;
  EXPECT_EQ(kvdQueryStream(id, 40, nullptr), -1);

  // Jitter: not connected without a device; the first word / 8 with one.
  testing::internal::CaptureStderr();
  EXPECT_EQ(kvdQueryStream(id, KVDPARM_JITTER, &v), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Stream ID 0 not connected"), std::string::npos);
  ASSERT_EQ(streamDevAttach(id, 0), 0);
  // The status counts samples and the query answers in milliseconds: 480 / 8 = 60.
  gJitterStatus0 = 480;
  EXPECT_EQ(kvdQueryStream(id, KVDPARM_JITTER, &v), 0);
  EXPECT_EQ(v, 60);

  // RTP statistics: refreshed from the framework's event.
  int32_t stats[16] = {};
  EXPECT_EQ(kvdQueryStream(id, KVDPARM_GET_RTP_STATS, stats), 0);
  // The 7 that Record puts into word 1 of its statistics event.
  EXPECT_EQ(stats[1], 7);
  gAnswerRtpStats = false;
  EXPECT_EQ(kvdQueryStream(id, KVDPARM_GET_RTP_STATS, stats), -1);  // no event within 500 ms
}

TEST_F(StreamTest, EventsBecomeMessagesStatisticsAndPackets) {
  Start();
  ASSERT_EQ(kvdMsgQueueInit(), 0);
  // The user slot is filled by hand, as though one user had registered for events, so messages
  // queue up here without a callback thread.
  KVD_USER_CB& cb = kvdProp.userCb[0];
  cb.inUse = 1;
  cb.eventCb = 0xE0;
  kvdProp.cbCount[kCntEvent] = 1;
  int id = -1;
  ASSERT_EQ(Create(Active(), &id), 0);
  const uint16_t vhd = kvdProp.streams[id].netVhd;
  // The list is written directly instead of through streamDevAttach, so two devices appear without
  // any connection commands or type checks.
  kvdProp.attached[id][0] = 0;
  kvdProp.attached[id][1] = 1;

  // Takes one message off the queue, copies its fixed part up to the extension data and frees the
  // header, so the result is independent of the queue. An empty queue fails the test and gives a
  // zeroed message.
  auto next = [&]() -> KVD_MSG {
    int status = -1;
    KVD_MSG_HDR* h = kvdMsgDequeue(&cb, &status);
    EXPECT_NE(h, nullptr);
    KVD_MSG m{};
    if (h == nullptr) return m;
    memcpy(&m, &h->payload->msg, offsetof(KVD_MSG, evt.extData));
    kvdFreeMsgHdr(h);
    return m;
  };

  // A relayed digit: one message per attached device.
  HAPI_EVT e{vhd, kEvtDigitRelay, HAPI_EVT_FORMAT_STD, 0, {}};
  e.hsxop2.val = 5;
  hdspEvntCb(&e, 0);
  EXPECT_EQ(cb.queue.count, 2);
  KVD_MSG m = next();
  EXPECT_EQ(m.evt.code, kKvdEvtDigit);
  EXPECT_EQ(m.evt.arg1, 0);
  EXPECT_EQ(m.evt.arg2, 5);
  // The second message differs in its device number; the order follows the attachment list.
  EXPECT_EQ(next().evt.arg1, 1);

  // Decoder rate change to framework codec 6: driver codec 7.
  e = {vhd, kEvtRateChange, HAPI_EVT_FORMAT_STD, 6, {}};
  e.hsxop2.val = 1;
  hdspEvntCb(&e, 0);
  m = next();
  EXPECT_EQ(m.evt.code, kKvdEvtDecoderRate);
  EXPECT_EQ(m.evt.arg1, id);
  EXPECT_EQ(m.evt.arg2, 7);

  // A DSP assertion, and an unknown handle dropped.
  e = {kSysHandle, kEvtRmDebug, HAPI_EVT_FORMAT_STD, 1, {}};
  // The event comes on the system handle, not on a stream's, and the value in operand 2 becomes
  // the message's first argument.
  e.hsxop2.val = 0x1234;
  hdspEvntCb(&e, 0);
  m = next();
  EXPECT_EQ(m.evt.code, kKvdEvtDspAssert);
  EXPECT_EQ(m.evt.arg1, 0x1234);
  e = {0x57, kEvtCngState, HAPI_EVT_FORMAT_STD, 1, {}};
  hdspEvntCb(&e, 0);
  EXPECT_EQ(cb.queue.count, 0);

  // RTP statistics with word 2 = 0 leave the ratio as it was.
  kvdProp.perfSummary[17] = 1234;
  uint16_t d[30] = {};
  d[5] = 3;  // word 2 low half: 3
  d[7] = 1;  // word 3: 1
  e = {vhd, kEvtRtpStats, HAPI_EVT_FORMAT_EXT, sizeof d, {}};
  e.hsxop2.ref = d;
  hdspEvntCb(&e, 0);
  EXPECT_EQ(kvdProp.rtpStats[id][2], 3);
  // 1 / (3 + 1) in ten-thousandths is 2500, which replaces the 1234 put there beforehand.
  EXPECT_EQ(kvdProp.perfSummary[17], 2500);
  // Word 3 is still 1, so a ratio worked out now would change the value; keeping 2500 shows that
  // the calculation is skipped.
  d[5] = 0;
  hdspEvntCb(&e, 0);
  EXPECT_EQ(kvdProp.perfSummary[17], 2500);
  // A short statistics event is dropped, not read past its end.
  e.hsxop1 = 10;
  // Ten bytes end at d[4], so this 9 lies beyond the declared length. The stored word keeps the 0
  // from the event before.
  d[5] = 9;
  hdspEvntCb(&e, 0);
  EXPECT_EQ(kvdProp.rtpStats[id][2], 0);

  // Packets go to the packet path unless the stream only receives.
  uint8_t pkt[20] = {};
  e = {vhd, HAPI_NET_INGRESS_RTCP_EVT, HAPI_EVT_FORMAT_EXT, sizeof pkt, {}};
  e.hsxop2.ref = pkt;
  hdspEvntCb(&e, 0);
  EXPECT_EQ(gSeams.packets, std::vector<int>{id * 10 + kPktKindRtcp});
  // Changing the stored mode is enough, since the callback looks it up for each packet. The count
  // stays at 1.
  StreamParm(id).cnxMode = KVDCNXMODE_RXONLY;
  hdspEvntCb(&e, 0);
  EXPECT_EQ(gSeams.packets.size(), 1u);

  cb.inUse = 0;
  kvdMsgQueueCleanup();
}

TEST_F(StreamTest, SwitchboardRecordsAndDirections) {
  // The last argument is 1 for one way and 2 for both, which the record holds as duplex 0 and 1.
  // The values 0 and 3 are refused without a command.
  EXPECT_EQ(kvdSBconnect(0x51, 1, 0x53, 0, 1), 0);
  SWB_CONNECT_REC r = Sb(gSent.at(0));
  EXPECT_EQ(gSent[0].handle, kSysHandle);
  EXPECT_EQ(gSent[0].cmd, kCmdSwbConnect);
  EXPECT_EQ(r.srcHandle, 0x51);
  EXPECT_EQ(r.srcDir, 1);
  EXPECT_EQ(r.dstHandle, 0x53);
  EXPECT_EQ(r.dstDir, 0);
  EXPECT_EQ(r.duplex, 0);
  EXPECT_EQ(kvdSBconnect(0x51, 1, 0x53, 0, 3), -1);
  EXPECT_EQ(kvdSBdisconnect(0x51, 1, 0x53, 0, 0), -1);
  EXPECT_EQ(gSent.size(), 1u);
  gFailCmds = {kCmdSwbDisconnect};
  EXPECT_EQ(kvdSBdisconnect(0x51, 1, 0x53, 0, 2), -1);
  EXPECT_EQ(Sb(gSent.at(1)).duplex, 1);
}

TEST_F(StreamTest, VideoDefaultsPackTheRecordIntoTheConfigurations) {
  // There is no start-up here: the voice handle is planted so that the video configuration has
  // something to synchronise with.
  kvdProp.streams[0].netVhd = 0x50;
  KVD_STREAM_PARM p = Defaults();
  for (int i = 0; i < 5; ++i) {
    p.decSet[i] = 0x10000 + 100 + i;  // low 16 bits used
    p.encSet[i] = 200 + i;
  }
  p.videoSet[0] = 68;
  p.videoSet[1] = 72;
  p.encStream = 96;
  p.decWord24 = 0;
  p.avSync = 1;
  EXPECT_EQ(hdspSetVideoDefaults(0x53, 2, 0x12345, 15, &p), 0);
  auto video = Sent(kCmdVideoCfgWrite);
  ASSERT_EQ(video.size(), 1u);
  ASSERT_EQ(video[0].data.size(), kVideoCfgBytes);
  uint16_t w[kVideoCfgBytes / 2];
  memcpy(w, video[0].data.data(), sizeof w);
  // The words where each setting lands. Decoder and encoder values interleave, so decSet[2] goes
  // to word 11 and encSet[2] to word 13.
  const int dec[] = {7, 8, 11, 12, 15};
  const int enc[] = {9, 10, 13, 14, 16};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(w[dec[i]], 100 + i);
    EXPECT_EQ(w[enc[i]], 200 + i);
  }
  EXPECT_EQ(w[17], 68);
  EXPECT_EQ(w[18], 72);
  EXPECT_EQ(w[19], 15);
  // 0x12345 is split into 0x0001 and 0x2345.
  EXPECT_EQ(w[20], 0x1);     // bit rate, high half first
  EXPECT_EQ(w[21], 0x2345);
  EXPECT_EQ(w[22], 2);
  EXPECT_EQ(w[23], 96);
  EXPECT_EQ(w[24], 1);
  EXPECT_EQ(w[4], 0x50);     // synchronised with the voice VHD
  auto jitter = Sent(kCmdJitterCfgWrite);
  ASSERT_EQ(jitter.size(), 1u);
  // Synchronisation links both ways: the voice stream's jitter buffer is told about video handle
  // 0x53, while the video side is told about 0x50.
  EXPECT_EQ(jitter[0].handle, 0x50);
  uint16_t j[8];
  memcpy(j, jitter[0].data.data(), sizeof j);
  EXPECT_EQ(j[5] & 0x1000, 0x1000);
  EXPECT_EQ(j[7], 0x53);
  auto rtp = Sent(kCmdRtpCfgWrite);
  ASSERT_EQ(rtp.size(), 2u);
  uint16_t other;
  memcpy(&other, rtp[0].data.data() + kRtpCfgSyncVhd, 2);
  EXPECT_EQ(other, 0x50);
  auto media = Sent(kCmdRtpField);
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].op1, kRtpCfgMediaType);
  EXPECT_EQ(media[0].op2, 1);

  // Without synchronisation the links are 0xFF; a failed read sends nothing.
  gSent.clear();
  p.avSync = 0;
  EXPECT_EQ(hdspSetVideoDefaults(0x53, 2, 64, 15, &p), 0);
  memcpy(w, Sent(kCmdVideoCfgWrite).at(0).data.data(), sizeof w);
  EXPECT_EQ(w[4], 0xFF);
  gSent.clear();
  // The RTP configuration is read, changed and written back. When that read fails, the whole call
  // gives up before the video configuration is sent.
  gFailCmds = {kCmdRtpCfgRead};
  EXPECT_EQ(hdspSetVideoDefaults(0x53, 2, 64, 15, &p), -1);
  EXPECT_TRUE(Sent(kCmdVideoCfgWrite).empty());
}

TEST_F(StreamTest, RtcpIntervalBelowFiveSecondsIsRefused) {
  // The refusal is 1 here, not the -1 used elsewhere, and nothing is sent.
  EXPECT_EQ(setRTCPInterval(0x51, 4999), 1);
  EXPECT_TRUE(gSent.empty());
  EXPECT_EQ(setRTCPInterval(0x51, 6000), 0);
  auto f = Sent(kCmdRtpField);
  ASSERT_EQ(f.size(), 2u);
  // The interval is written before the option that turns RTCP on, so reports do not begin with the
  // old interval.
  EXPECT_EQ(f[0].op1, 2);
  EXPECT_EQ(f[0].op2, 6000);
  EXPECT_EQ(f[1].op1, kRtpCfgOptions);
  EXPECT_EQ(f[1].op2 & kRtpOptRtcpOn, kRtpOptRtcpOn);
  gSent.clear();
  EXPECT_EQ(setRTCPInterval(0x51, 0), 0);
  f = Sent(kCmdRtpField);
  // Interval 0 means off: the option bit is cleared and no interval is written.
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].op2 & kRtpOptRtcpOn, 0);
}

TEST_F(StreamTest, DbToQ12) {
  // Q12 stores 1.0 as 4096, so -6 dB gives 0.5012 * 4096 = 2053. Input is clamped to -50..18 dB;
  // at 19 dB the result would be about 36505, more than a signed 16-bit value holds.
  EXPECT_EQ(kvddBtoQ12(0), 4096);
  EXPECT_EQ(kvddBtoQ12(-50), 13);
  EXPECT_EQ(kvddBtoQ12(-90), 13);
  EXPECT_EQ(kvddBtoQ12(18), 32536);
  EXPECT_EQ(kvddBtoQ12(40), 32536);
  EXPECT_EQ(kvddBtoQ12(-6), 2053);
}


// The video service reads its on/off flag in operand 1 of 0x45B0.
TEST_F(StreamTest, VideoOnAndOffCarryTheFlagInOperandOne) {
  // Set before Start, because start-up decides from this flag whether to open a video stream.
  kvdProp.videoFlag = 1;
  Start();
  KVD_STREAM_PARM p = Active();
  p.videoCodec = 0;
  int id = -1;
  ASSERT_EQ(streamCreate(&p, kMediaVideo, &id), 0);
  auto on = Sent(kCmdVideoEnable);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].op1, 1);
  EXPECT_EQ(on[0].op2, 0);
  gSent.clear();
  ASSERT_EQ(streamDelete(id), 0);
  auto off = Sent(kCmdVideoEnable);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].op1, 0);
  EXPECT_EQ(off[0].op2, 0);
}

}  // namespace
