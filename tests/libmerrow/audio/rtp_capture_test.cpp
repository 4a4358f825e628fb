// The RTP capture and the file sender: capture files in their folder under
// the root, created 0600, with names that cannot leave it; a G.711 capture
// is a WAV file whose header says µ-law, which sox reads; the file sender
// sends the source's bytes, one packet per period, the first with the
// marker.
#include "libmerrow/audio/rtp_capture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libmerrow/audio/audio_formats.h"
#include "libmerrow/audio/audio_manager.h"
#include "libmerrow/audio/audio_task.h"
#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/config/hcm_cfg.h"
#include "platform/fs/root_fs.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

class RtpCaptureTest : public ::testing::Test {
 protected:
  void Options(const std::string& text) {
    ASSERT_EQ(plat::fs::ReplaceFile(kHCM_CfgPath, text, 0600), 0);
    mHCM_CfgInit();
  }
  void TearDown() override {
    plat::fs::Unlink(kHCM_CfgPath);
    mHCM_CfgInit();
  }
  static std::string Run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
    return out;
  }
  merrow_test::TempRoot root_;
};

TEST_F(RtpCaptureTest, CaptureNamesStayInTheirFolder) {
  EXPECT_EQ(mAAL_CapturePath("call-1_a.b", "_rec.wav"), "/data/rtp/call-1_a.b_rec.wav");
  for (const char* bad : {"", "../etc/x", "a/b", ".hidden", "..", "a b", "x\\\\y"}) {
    EXPECT_EQ(mAAL_CapturePath(bad, "_rec.wav"), "") << bad;
  }
  Options("RX_FLAG=1\nRX_FILE=../../escape\nWAV_FLAG=1\n");
  EXPECT_EQ(RTP_OpenWFile(kCodecG711U), -1);
}

TEST_F(RtpCaptureTest, AUlawCaptureIsAWavFileThatSoxReads) {
  Options("RX_FLAG=1\nRX_FILE=cap\nWAV_FLAG=1\n");
  const int fd = RTP_OpenWFile(kCodecG711U);
  ASSERT_GT(fd, 0);
  uint32_t written = 0;
  std::vector<uint8_t> packet(12 + 160);
  packet[0] = 0x80;
  for (int i = 0; i < 100; ++i) {
    for (size_t k = 12; k < packet.size(); ++k) packet[k] = static_cast<uint8_t>(0x80 + (k + i) % 32);
    written += static_cast<uint32_t>(RTP_SaveToWav(fd, packet.data(), static_cast<int>(packet.size()), kCodecG711U));
  }
  RTP_CloseWFile(fd, kCodecG711U, written);
  EXPECT_EQ(written, 16000u);
  const std::string host = root_.Host("/data/rtp/cap_rec.wav");
  struct stat st {};
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 44 + 16000);
  std::ifstream in(host, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, 44), mAAL_WavHeader(kCodecG711U, 16000));
  const std::string info = Run("soxi '" + host + "' 2>&1");
  EXPECT_NE(info.find("Sample Rate    : 8000"), std::string::npos) << info;
  EXPECT_NE(info.find("u-law"), std::string::npos) << info;
  EXPECT_NE(info.find("16000 samples"), std::string::npos) << info;
}

TEST_F(RtpCaptureTest, TheFileSenderSendsTheSourcesBytesOnePacketAPeriod) {
  merrow_test::ResetH323Items();
  merrow_test::SetH323Value(4, inet_addr("127.0.0.2"));
  ASSERT_EQ(mHAL_Init(), 0);
  Options("TX_FLAG=1\nTX_FILE=src\nWAV_FLAG=1\n");
  std::string source = mAAL_WavHeader(kCodecG711U, 960);
  for (int i = 0; i < 960; ++i) source += static_cast<char>(i * 7);
  ASSERT_TRUE(plat::fs::MakeFolders(kRtpCaptureFolder, 0700, nullptr));
  ASSERT_EQ(plat::fs::ReplaceFile("/data/rtp/src.wav", source, 0600), 0);

  const int peer = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.3", &a.sin_addr);
  ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(peer, reinterpret_cast<sockaddr*>(&a), &len);
  CAudioManager::DestroyMgrInstance();
  ASSERT_EQ(IPTkvdInit(), 0);
  sAPIaudioparams p{};
  p.Format = 1004;  // µ-law, 3 frames: 240 bytes a packet
  p.Protocol = kProtocolRtp;
  unsigned long h = 0;
  ASSERT_EQ(StartAudioTransfer(&p, "127.0.0.3", ntohs(a.sin_port), 0, kDuplexSend, 100, 100, 0, &h), kAM_Success);
  std::vector<std::vector<uint8_t>> got;
  for (int i = 0; i < 5; ++i) {
    pollfd pf{peer, POLLIN, 0};
    ASSERT_EQ(poll(&pf, 1, 5000), 1);
    std::vector<uint8_t> b(2048);
    b.resize(static_cast<size_t>(recv(peer, b.data(), b.size(), 0)));
    got.push_back(b);
  }
  EXPECT_EQ(StopAudioTransfer(h, nullptr), kAM_Success);
  close(peer);
  CAudioManager::DestroyMgrInstance();
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(got[i].size(), 12u + 240u);
    EXPECT_EQ(got[i][1], i == 0 ? 0x80 : 0) << "the payload type; the marker on the first packet only";
    EXPECT_EQ(ExtractSeqnum(got[i].data()), i);
    EXPECT_EQ(ExtractTimestamp(got[i].data()) - ExtractTimestamp(got[0].data()), 240u * i);
    // The source's data, from its start again after 960 bytes.
    for (int k = 0; k < 240; ++k) {
      ASSERT_EQ(got[i][12 + k], static_cast<uint8_t>(((i * 240 + k) % 960) * 7)) << i << " " << k;
    }
  }
  merrow_test::ResetH323Items();
  mHAL_Init();
}

}  // namespace
