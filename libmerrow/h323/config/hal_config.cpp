/*
 * Fills the shared record H323cfgDB from numbered items and string tables, and serves reads and
 * changes of it under one lock. mHAL_Init clears the record and runs mHAL_CfgInit, which gathers
 * the items in a local copy, publishes it in one assignment and then loads the option and DSP
 * values kept beside the record. Item readers that take a structure fill that structure, while the
 * mHAL_init_ accessors of the record work on the live one. The lock is not recursive, so code
 * holding it must not call a function that takes it. The power-save count has its own lock.
 */
#include "libmerrow/h323/config/hal_config.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "libmerrow/h323/config/dsp_gain.h"
#include "libmerrow/h323/config/hal_log.h"

int bExtSame = 0;

namespace {

// Guards the record's accessors and the values beside it.
std::mutex g_mu;

int g_multiFrame = 0;
int g_sigEnc = 0;
H323DspInfo g_dsp{};
uint16_t g_backupRTPPort = 0;

// Separate from g_mu, so a power-save switch in progress does not hold up readers of the record.
std::mutex g_pm_mu;
int g_pmCount = 0;

// The index is the codec number stored in the settings; number 0 gives the empty name that marks
// an unused slot.
constexpr const char* kCodecNames[] = {"", "PCMA", "PCMU", "G.729a", "G.729ab", "G.726-32"};
constexpr unsigned kCodecNameCount = sizeof kCodecNames / sizeof kCodecNames[0];

// Items of the configuration.
enum : uint8_t {
  // The codec items 17 to 22 must stay consecutive: mHAL_cfg_getACodecInfo loops over them and
  // derives the slot from the distance to the first.
  kVersion = 0, kCallSrvList = 1, kRegisteredSrv = 2, kDhcpSrv = 3, kEndpointIP = 4, kMac = 5,
  kExtension = 6, kPassword = 7, kCallSrvPort = 8, kKeepAlive = 9, kRasPort = 10, kSigPort = 11,
  kDscpSig = 12, kDscpAud = 13, kRtpPort = 14, kRtcpPort = 15, kMultiFrame = 16, kFirstCodec = 17,
  kLastCodec = 22, kLogType = 23, kLogFile = 24, kSideTone = 25,
};

void Dotted(uint32_t network_order, char* out) {
  in_addr a{};
  a.s_addr = network_order;
  if (inet_ntop(AF_INET, &a, out, kHalTextSize) == nullptr) out[0] = '\0';
}

// Copies at most `max` characters of a field of `field_size` bytes and a 0.
void CopyField(char* dst, const char* field, size_t field_size, size_t max) {
  // The field may be full and lack a terminator, hence strnlen. `dst` needs max + 1 bytes.
  const size_t n = strnlen(field, field_size);
  const size_t k = n < max ? n : max;
  memcpy(dst, field, k);
  dst[k] = '\0';
}

// The result of the read is not looked at: an item that delivers nothing comes back as the preset
// 0.
uint16_t Read16(uint8_t item) {
  uint16_t v = 0;
  read_orvex_h323_db(item, nullptr, nullptr, &v);
  return v;
}

uint32_t Read32(uint8_t item) {
  uint32_t v = 0;
  read_orvex_h323_db(item, nullptr, &v, nullptr);
  return v;
}

// A string-table entry as a decimal number (an empty entry reads 0).
int ReadNumber(uint8_t table, uint8_t entry) {
  char text[kHalTextSize] = {};
  read_h323_param_str(table, entry, text);
  errno = 0;
  const long v = strtol(text, nullptr, 10);
  // Saturates instead of wrapping, so that a huge number still fails the range check:
  // "99999999999" becomes INT_MAX and Ranged then puts the fallback in its place.
  if (errno != 0 || v > INT_MAX || v < INT_MIN) return v < 0 ? INT_MIN : INT_MAX;
  return static_cast<int>(v);
}

// A value checked against its range: outside it the fallback is used and
// reported.
int Ranged(const char* label, int value, int low, int high, int fallback) {
  // Both bounds are allowed values. With 1..10 and fallback 5, a VOLSPKGAIN of 10 is kept, while
  // 12 is reported and becomes 5.
  if (value >= low && value <= high) return value;
  mHAL_Log(4, "mHAL_CfgInit: %s = %d is out of range (%d..%d), %d used", label, value, low, high,
           fallback);
  return fallback;
}

}  // namespace

const char* mHAL_cfg_codecName(unsigned number) {
  return number < kCodecNameCount ? kCodecNames[number] : "";
}

int mHAL_Init() {
  {
    // The inner block ends the lock before mHAL_CfgInit, which takes the same mutex again.
    std::lock_guard<std::mutex> lk(g_mu);
    memset(&H323cfgDB, 0, sizeof H323cfgDB);
  }
  return mHAL_CfgInit();
}

int mHAL_CfgInit() {
  // At start the items wait for the settings' load, which comes only after
  // task 0 has taken the DSP values under the record's lock: the items are
  // read into a copy, and the lock is held only to copy it.
  H323CfgDBInfo_tag next;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    // Starting from the current record keeps what the readers below leave alone, such as httpSrv
    // and tftpSrv, or the call server addresses when their list cannot be read.
    next = H323cfgDB;
  }
  mHAL_cfg_getVersion(&next.H323_VersionInfo_DB);
  mHAL_cfg_getCallSrvInfo(&next.H323_CallSrvInfo_DB);
  mHAL_cfg_getSrvInfo(&next.H323_SrvInfo_DB);
  mHAL_cfg_getEndpInfo(&next.H323_EPInfo_DB);
  // Takes g_mu itself to store the multi-frame setting, one more reason why the lock is free
  // during these calls.
  mHAL_cfg_getRTPInfo(&next.H323_RTPInfo_DB);
  mHAL_cfg_getACodecInfo(&next.H323_ACodecInfo_DB);
  mHAL_cfg_getStackLog(&next.H323_StackLog_DB);
  {
    std::lock_guard<std::mutex> lk(g_mu);
    H323cfgDB = next;
  }
  // The copy holds the password; explicit_bzero is not optimised away as a plain memset before the
  // return could be.
  explicit_bzero(&next, sizeof next);
  mHAL_cfg_getOptInfo();
  // Its gains reach the audio layer, which takes its own locks, with the
  // record's lock let go.
  mHAL_cfg_getDSPInfo();
  return 0;
}

int mHAL_cfg_getVersion(H323_VersionInfo_tag* info) {
  char text[kHalTextSize] = {};
  read_orvex_h323_db(kVersion, text, nullptr, nullptr);
  CopyField(info->version, text, sizeof text, kHalTextSize - 1);
  return 0;
}

int mHAL_cfg_getCallSrvInfo(H323_CallSrvInfo_tag* info) {
  uint32_t list[kHalCallServerCount] = {};
  // With a result other than 1 the addresses already in `info` stay as they are.
  if (read_orvex_h323_db(kCallSrvList, nullptr, list, nullptr) == 1) {
    for (int i = 0; i < kHalCallServerCount; ++i) {
      if (list[i] != 0) Dotted(list[i], info->callSrvIP[i]);
      else info->callSrvIP[i][0] = '\0';
    }
  }
  info->callSrvPort = Read16(kCallSrvPort);
  info->keepAlive = Read32(kKeepAlive);
  return 0;
}

int mHAL_cfg_getSrvInfo(H323_SrvInfo_tag* info) {
  uint32_t dhcp = 0;
  read_orvex_h323_db(kDhcpSrv, nullptr, &dhcp, nullptr);
  Dotted(dhcp, info->dhcpSrv);
  return 0;
}

int mHAL_cfg_getEndpInfo(H323_EPInfo_tag* info) {
  Dotted(Read32(kEndpointIP), info->ipAddr);
  char mac[kHalTextSize] = {};
  read_orvex_h323_db(kMac, mac, nullptr, nullptr);
  CopyField(info->macAddr, mac, sizeof mac, kHalTextSize - 1);
  info->rasPort = Read16(kRasPort);
  info->sigPort = Read16(kSigPort);
  char field[kHalTextSize] = {};
  read_orvex_h323_db(kExtension, field, nullptr, nullptr);
  // The item is a 14-byte field, so the search for its end stops there even though the buffer is
  // larger.
  CopyField(info->extension, field, 14, kHalExtensionSize - 1);
  // The buffer is used twice: without this, remains of the extension could pass for a password if
  // the next read wrote less or nothing.
  memset(field, 0, sizeof field);
  read_orvex_h323_db(kPassword, field, nullptr, nullptr);
  CopyField(info->password, field, 14, kHalPasswordSize - 1);
  explicit_bzero(field, sizeof field);
  // The item has 16 bits and the record 8: 46 stays 46, but 256 and above lose their upper bits.
  info->localQos.dscpSignal = static_cast<uint8_t>(Read16(kDscpSig));
  info->localQos.dscpAudio = static_cast<uint8_t>(Read16(kDscpAud));
  // The port ranges come from constants, not items, so each reload through mHAL_CfgInit undoes
  // what the port setters or mHAL_init_setLocalQos changed in them.
  info->localQos.lowRTPPort = kHalLowRTPPort;
  info->localQos.highRTPPort = kHalHighRTPPort;
  info->localQos.lowSigPort = kHalLowSigPort;
  info->localQos.highSigPort = kHalHighSigPort;
  return 0;
}

int mHAL_cfg_getRTPInfo(H323_RTPInfo_tag* info) {
  info->rtpPort = Read16(kRtpPort);
  info->rtcpPort = Read16(kRtcpPort);
  // Read before the lock is taken, since a settings read may wait.
  const int multi_frame = Read16(kMultiFrame);
  std::lock_guard<std::mutex> lk(g_mu);
  g_multiFrame = multi_frame;
  return 0;
}

int mHAL_cfg_getACodecInfo(H323_ACodecInfo_tag* info) {
  for (uint8_t item = kFirstCodec; item <= kLastCodec; ++item) {
    const uint16_t number = Read16(item);
    // Item 19, for example, fills slot 19 - 17 = 2.
    char* name = info->codec[item - kFirstCodec];
    if (number >= kCodecNameCount) {
      mHAL_Log(4, "mHAL_cfg_getACodecInfo: codec %d = %u is unknown, none used", item - kFirstCodec,
               number);
      name[0] = '\0';
      // An unknown number empties its own slot and the loop goes on, so later codecs are still
      // read.
      continue;
    }
    snprintf(name, kHalTextSize, "%s", kCodecNames[number]);
  }
  return 0;
}

int mHAL_cfg_getStackLog(H323_StackLog_tag* info) {
  info->logType = Read16(kLogType);
  char file[kHalTextSize] = {};
  read_orvex_h323_db(kLogFile, file, nullptr, nullptr);
  CopyField(info->logFile, file, sizeof file, kHalTextSize - 1);
  return 0;
}

int mHAL_cfg_getOptInfo() {
  // Anything but 0 or 1 counts as 0.
  const int sig_enc = Ranged("SIG ENC", ReadNumber(0, 0), 0, 1, 0);
  std::lock_guard<std::mutex> lk(g_mu);
  g_sigEnc = sig_enc;
  return 0;
}

int mHAL_cfg_getDSPInfo() {
  H323DspInfo d{};
  // Has no range: zero or non-zero is what decides below whether the gains are applied.
  d.volSel = ReadNumber(1, 0);
  d.volSpkGain = Ranged("VOLSPKGAIN", ReadNumber(1, 1), 1, 10, 5);
  d.volSpkDefVol = Ranged("VOLSPKDEFVOL", ReadNumber(1, 2), 0, 150, 120);
  d.volMicGain = Ranged("VOLMICGAIN", ReadNumber(1, 3), 1, 10, 9);
  d.volMicVol = Ranged("VOLMICVOL", ReadNumber(1, 4), 0, 150, 120);
  d.gainMode = Ranged("GAINMODE", ReadNumber(1, 5), 0, 1, 0);
  d.cngMode = Ranged("CNGMODE", ReadNumber(1, 6), 0, 3, 0);
  d.silSupLevel = Ranged("SILSUPLEVEL", ReadNumber(1, 7), 1, 3, 2);
  d.sideTone = Read32(kSideTone);
  {
    std::lock_guard<std::mutex> lk(g_mu);
    // The values are gathered in `d` and stored in one go, so mHAL_cfg_getDspValues cannot return
    // a mix of old and new ones.
    g_dsp = d;
  }
  // Passes the local copy, as g_dsp may be read only under the lock. With VOLSEL 0 the values are
  // stored but not handed on.
  if (d.volSel != 0) mHAL_cfg_applyDspGain(d);
  return 0;
}

// Writes to the settings store; H323cfgDB is left as it is.
int mHAL_cfg_setCallSrvIP(uint32_t address) {
  return write_orvex_h323_db(kRegisteredSrv, nullptr, address, 0);
}

void mHAL_Init_SetExtPasswd(const char* extension, const char* password) {
  if (extension == nullptr) extension = "";
  std::lock_guard<std::mutex> lk(g_mu);
  H323_EPInfo_tag& ep = H323cfgDB.H323_EPInfo_DB;
  // Must come before the extension is overwritten. The comparison covers 14 characters, so a
  // 14-character extension differs from its stored form, which was cut to 13. A mismatch leaves
  // bExtSame unchanged rather than clearing it.
  if (strncmp(extension, ep.extension, kHalExtensionSize) == 0) {
    mHAL_Log(8, "mHAL_Init_SetExtPasswd: bExtInUse and bExtSame");
    bExtSame = 1;
  }
  memset(ep.extension, 0, sizeof ep.extension);
  CopyField(ep.extension, extension, kHalExtensionSize, kHalExtensionSize - 1);
  if (password != nullptr && password[0] != '\0') {
    // Wipes the whole field first, so a shorter new password leaves no tail of the old one behind.
    explicit_bzero(ep.password, sizeof ep.password);
    CopyField(ep.password, password, kHalPasswordSize, kHalPasswordSize - 1);
  }
}

void mHAL_init_getMAC(char* buffer) {
  std::lock_guard<std::mutex> lk(g_mu);
  // Copies the full kHalTextSize bytes whatever the length of the text, so the caller's buffer
  // must be that large.
  memcpy(buffer, H323cfgDB.H323_EPInfo_DB.macAddr, kHalTextSize);
}

uint16_t mHAL_init_getmyRASport() {
  std::lock_guard<std::mutex> lk(g_mu);
  return H323cfgDB.H323_EPInfo_DB.rasPort;
}

uint16_t mHAL_init_getmySIGport() {
  std::lock_guard<std::mutex> lk(g_mu);
  return H323cfgDB.H323_EPInfo_DB.sigPort;
}

void mHAL_init_getLocalQos(LOCALQOS* qos) {
  // Copied as a whole under one lock, so ports and DSCP values belong together, which separate
  // getter calls cannot promise.
  std::lock_guard<std::mutex> lk(g_mu);
  *qos = H323cfgDB.H323_EPInfo_DB.localQos;
}

void mHAL_init_setLocalQos(const LOCALQOS* qos) {
  std::lock_guard<std::mutex> lk(g_mu);
  H323cfgDB.H323_EPInfo_DB.localQos = *qos;
}

// Makes a locked getter and setter for one port of localQos. The setters change the record alone
// and do not compare the low end with the high end.
#define HAL_QOS_PORT(Get, Set, member)                 \
  uint16_t Get() {                                     \
    std::lock_guard<std::mutex> lk(g_mu);              \
    return H323cfgDB.H323_EPInfo_DB.localQos.member;   \
  }                                                    \
  void Set(uint16_t port) {                            \
    std::lock_guard<std::mutex> lk(g_mu);              \
    H323cfgDB.H323_EPInfo_DB.localQos.member = port;   \
  }
HAL_QOS_PORT(mHAL_init_getLowSigPort, mHAL_init_setLowSigPort, lowSigPort)
HAL_QOS_PORT(mHAL_init_getHighSigPort, mHAL_init_setHighSigPort, highSigPort)
HAL_QOS_PORT(mHAL_init_getLowRTPPort, mHAL_init_setLowRTPPort, lowRTPPort)
HAL_QOS_PORT(mHAL_init_getHighRTPPort, mHAL_init_setHighRTPPort, highRTPPort)
#undef HAL_QOS_PORT

uint8_t mHAL_init_getDSCPsignal() {
  std::lock_guard<std::mutex> lk(g_mu);
  return H323cfgDB.H323_EPInfo_DB.localQos.dscpSignal;
}

uint8_t mHAL_init_getDSCPaudio() {
  std::lock_guard<std::mutex> lk(g_mu);
  return H323cfgDB.H323_EPInfo_DB.localQos.dscpAudio;
}

void mHAL_init_getHTTPSrv(char* buffer) {
  std::lock_guard<std::mutex> lk(g_mu);
  memcpy(buffer, H323cfgDB.H323_SrvInfo_DB.httpSrv, kHalTextSize);
}

void mHAL_init_getDHCPSrv(char* buffer) {
  std::lock_guard<std::mutex> lk(g_mu);
  memcpy(buffer, H323cfgDB.H323_SrvInfo_DB.dhcpSrv, kHalTextSize);
}

void mHAL_init_getTFTPSrv(char* buffer) {
  std::lock_guard<std::mutex> lk(g_mu);
  memcpy(buffer, H323cfgDB.H323_SrvInfo_DB.tftpSrv, kHalTextSize);
}

uint16_t mHAL_init_getBackupRTPPort() {
  // Kept outside H323cfgDB, so neither the clearing in mHAL_Init nor a reload resets it; it is 0
  // until set.
  std::lock_guard<std::mutex> lk(g_mu);
  return g_backupRTPPort;
}

void mHAL_init_setBackupRTPPort(uint16_t port) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_backupRTPPort = port;
}

int mHAL_cfg_getMultiFrame() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_multiFrame;
}

int mHAL_cfg_getSigEncryption() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_sigEnc;
}

H323DspInfo mHAL_cfg_getDspValues() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_dsp;
}

// Counts the requests for power save off. Two calls with mode 0 switch it off once and raise the
// count to 2; the first call with mode 1 lowers it to 1 and merely logs, the second reaches 0 and
// switches power save on. The lock is held across wlc_set_PM so that switch and count change in
// the same order.
void mHAL_init_setPM(int mode) {
  std::lock_guard<std::mutex> lk(g_pm_mu);
  // The test for a positive count keeps a surplus give-back from going negative; such a call
  // passes mode 1 to wlc_set_PM again.
  if (mode == 1 && g_pmCount > 0) --g_pmCount;
  if (g_pmCount < 1) {
    mHAL_Log(8, "mHAL_init_setPM: wlc_set_PM()");
    wlc_set_PM(mode);
    if (mode == 0) g_pmCount = 1;
  } else {
    if (mode == 0) ++g_pmCount;
    mHAL_Log(8, "mHAL_init_setPM: cnt  = %d", g_pmCount);
  }
}

int mHAL_init_getPMCount() {
  std::lock_guard<std::mutex> lk(g_pm_mu);
  return g_pmCount;
}

void mHAL_PrintInfo() {
  // Held for the whole dump, which is why g_multiFrame, g_sigEnc and g_dsp are read directly:
  // their accessors would lock g_mu a second time.
  std::lock_guard<std::mutex> lk(g_mu);
  const H323CfgDBInfo_tag& c = H323cfgDB;
  auto head = [](const char* title) { printf("\n<VoIP> ===== %s =====", title); };
  auto text = [](const char* label, const char* value) { printf("\n<VoIP> %-27s: %s", label, value); };
  auto num = [](const char* label, long value) { printf("\n<VoIP> %-27s: %ld", label, value); };
  head("Configure");
  head("Version");
  text("S/W Version", c.H323_VersionInfo_DB.version);
  head("Gatekeeper Information");
  for (int i = 0; i < kHalCallServerCount; ++i) {
    // Gaps are skipped and the index is kept, so IP address[2] may follow IP address[0].
    if (c.H323_CallSrvInfo_DB.callSrvIP[i][0] == '\0') continue;
    char label[32];
    snprintf(label, sizeof label, "IP address[%d]", i);
    text(label, c.H323_CallSrvInfo_DB.callSrvIP[i]);
  }
  num("Port", c.H323_CallSrvInfo_DB.callSrvPort);
  num("KeepAlive", c.H323_CallSrvInfo_DB.keepAlive);
  head("Server Information");
  text("HTTP server IP Address", c.H323_SrvInfo_DB.httpSrv);
  text("DHCP server IP Address", c.H323_SrvInfo_DB.dhcpSrv);
  text("TFTP server IP Address", c.H323_SrvInfo_DB.tftpSrv);
  head("EndPoint Information");
  const H323_EPInfo_tag& ep = c.H323_EPInfo_DB;
  text("IP Address", ep.ipAddr);
  text("MAC Address", ep.macAddr);
  num("RAS Port", ep.rasPort);
  num("SIG Port", ep.sigPort);
  text("Extension", ep.extension);
  char hidden[32];
  // Prints the length in place of the password; strnlen bounds the count by the field.
  snprintf(hidden, sizeof hidden, "(%zu characters)", strnlen(ep.password, sizeof ep.password));
  text("password", hidden);
  num("DSCP SIG", ep.localQos.dscpSignal);
  num("DSCP AUD", ep.localQos.dscpAudio);
  head("RTP Information");
  num("RTP Port", c.H323_RTPInfo_DB.rtpPort);
  num("RTCP Port", c.H323_RTPInfo_DB.rtcpPort);
  num("Multi Frame", g_multiFrame);
  head("Audio Codec Information");
  // Unlike the server list, this one ends at the first empty slot: codec numbers 1, 0, 5 print
  // just Codec[0].
  for (int i = 0; i < kHalCodecCount && c.H323_ACodecInfo_DB.codec[i][0] != '\0'; ++i) {
    char label[32];
    snprintf(label, sizeof label, "Codec[%d]", i);
    text(label, c.H323_ACodecInfo_DB.codec[i]);
  }
  head("Log Information");
  num("Log Type", c.H323_StackLog_DB.logType);
  text("Log File Name", c.H323_StackLog_DB.logFile);
  head("OPTION Information");
  num("SIG ENC", g_sigEnc);
  head("DSP Information");
  num("VOLSEL", g_dsp.volSel);
  num("VOLSPKGAIN", g_dsp.volSpkGain);
  num("VOLSPKDEFVOL", g_dsp.volSpkDefVol);
  num("VOLMICGAIN", g_dsp.volMicGain);
  num("VOLMICVOL", g_dsp.volMicVol);
  num("GAINMODE", g_dsp.gainMode);
  num("CNGMODE", g_dsp.cngMode);
  num("SILSUPLEVEL", g_dsp.silSupLevel);
  num("SIDETONE", g_dsp.sideTone);
  printf("\n");
  // Standard output may be fully buffered when it is not a terminal; the flush makes the dump
  // appear at once.
  fflush(stdout);
}
