// boardctl's WAV commands against the board's control socket: a WAV file
// of the host played into the microphone and the earpiece recorded to a
// WAV file of the host, both passing through the root folder.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/board/control.h"
#include "platform/dsp/audio_control.h"
#include "platform/dsp/audio_port.h"
#include "platform/dsp/sim_dsp.h"
#include "tests/support/temp_root.h"

extern char** environ;

namespace {

namespace sim = plat::dsp;

class BoardctlAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    ASSERT_TRUE(host_.ok());
    sim::RegisterAudioCommands();
    std::string err;
    ASSERT_TRUE(plat::board::StartControlServer(&err)) << err;
  }
  void TearDown() override {
    plat::board::StopControlServer();
    sim::MicStop();
    sim::EarpieceRecordStop();
  }
  // Runs boardctl in the folder `cwd` (empty: the test's own).
  int Boardctl(const std::vector<std::string>& args, const std::string& cwd = "") {
    std::vector<std::string> all = {BOARDCTL_PATH, "--root", root_.path()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, BOARDCTL_PATH, &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  // The names in a folder of the root.
  std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir((root_.path() + dir).c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  handset_testing::TempRoot root_{"boardctl-audio"};
  handset_testing::TempDir host_{"boardctl-audio-host"};
};

TEST_F(BoardctlAudioTest, PlaysAWavIntoTheMicrophoneAndRecordsTheEarpiece) {
  std::vector<int16_t> tone(1600);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>((i % 40) * 500 - 10000);
  const std::string in = host_.path() + "/tone.wav";
  {
    std::ofstream f(in, std::ios::binary);
    f << sim::MakeWav(tone, 16000);
  }
  EXPECT_EQ(Boardctl({"mic", in}), 0);
  // 16 kHz becomes 8 kHz.
  EXPECT_EQ(sim::MicPending(), 800U);

  EXPECT_EQ(Boardctl({"record", "start"}), 0);
  EXPECT_TRUE(sim::EarpieceRecording());
  sim::EarpiecePut(tone.data(), 320);
  const std::string out = host_.path() + "/ear.wav";
  EXPECT_EQ(Boardctl({"record", "stop", out}), 0);
  std::ifstream f(out, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  sim::Wav wav;
  std::string err;
  ASSERT_TRUE(sim::ParseWav(ss.str(), &wav, &err)) << err;
  EXPECT_EQ(wav.rate, 8000U);
  EXPECT_EQ(wav.samples, std::vector<int16_t>(tone.begin(), tone.begin() + 320));

  // Not recording, or a file that is not a WAV: refused.
  EXPECT_EQ(Boardctl({"record", "stop", out}), 1);
  {
    std::ofstream bad(host_.path() + "/bad.wav");
    bad << "text";
  }
  EXPECT_EQ(Boardctl({"mic", host_.path() + "/bad.wav"}), 1);
  EXPECT_EQ(Boardctl({"mic", host_.path() + "/missing.wav"}), 1);
  EXPECT_EQ(Boardctl({"record"}), 2);
}

// A FILE argument is the host path as typed, relative to boardctl's working
// folder, in the board's own "audio" forms as in the short ones; nothing of
// it stays in the root folder.
TEST_F(BoardctlAudioTest, FileArgumentsAreHostPathsFromTheWorkingFolder) {
  const auto before = Names("");
  std::vector<int16_t> tone(800);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(i * 30 - 12000);
  {
    std::ofstream f(host_.path() + "/in.wav", std::ios::binary);
    f << sim::MakeWav(tone, 8000);
  }
  EXPECT_EQ(Boardctl({"audio", "mic", "in.wav"}, host_.path()), 0);
  EXPECT_EQ(sim::MicPending(), tone.size());
  EXPECT_EQ(Boardctl({"mic", "stop"}, host_.path()), 0);
  EXPECT_EQ(sim::MicPending(), 0U);

  struct Case {
    std::vector<std::string> start, stop;
    std::string file;
    unsigned rate;
  };
  const Case cases[] = {
      {{"audio", "record", "start"}, {"audio", "record", "stop", "ear.wav"}, "ear.wav", sim::kVoiceRate},
      {{"record", "start"}, {"record", "stop", "ear2.wav"}, "ear2.wav", sim::kVoiceRate},
      {{}, {"audio", "hifi", "hifi.wav"}, "hifi.wav", sim::kHifiRate},
      {{"record", "--loudspeaker", "start"}, {"record", "--loudspeaker", "stop", "speaker.wav"}, "speaker.wav",
       sim::kHifiRate},
  };
  for (const Case& c : cases) {
    // What the loudspeaker played before a recording starts is not in it.
    if (c.file == "speaker.wav") sim::HifiPut(tone.data() + 160, 40);
    if (!c.start.empty()) {
      EXPECT_EQ(Boardctl(c.start, host_.path()), 0) << c.file;
    }
    if (c.rate == sim::kHifiRate) sim::HifiPut(tone.data(), 160);
    else sim::EarpiecePut(tone.data(), 160);
    EXPECT_EQ(Boardctl(c.stop, host_.path()), 0) << c.file;
    sim::Wav wav;
    std::string err;
    ASSERT_TRUE(sim::ParseWav(Slurp(host_.path() + "/" + c.file), &wav, &err)) << c.file << ": " << err;
    EXPECT_EQ(wav.rate, c.rate) << c.file;
    EXPECT_EQ(wav.samples, std::vector<int16_t>(tone.begin(), tone.begin() + 160)) << c.file;
  }
  EXPECT_EQ(Names(""), before);
  EXPECT_EQ(Names("/tmp"), std::vector<std::string>{});
}

}  // namespace
