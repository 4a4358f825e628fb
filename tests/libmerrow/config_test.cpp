// The settings-file parser, reader and writer, and base64.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/foundation/base64.h"
#include "libmerrow/foundation/config.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

TEST(ConfigParseTest, CaseTable) {
  struct Case {
    const char* line;
    int result;
    const char* key;
    const char* value;
  } cases[] = {
      {"TX_FLAG=1", 0, "TX_FLAG", "1"},
      {"  TX_FLAG = 1\n", 0, "TX_FLAG", "1"},
      {"TX_FLAG\t=\t'1' # one", 0, "TX_FLAG", "1"},
      {"TX_FLAG 1", 4, nullptr, nullptr},
      {"TX_FLAG", 2, nullptr, nullptr},
      {"TX_FLAG  # note", 2, nullptr, nullptr},
      {"TX_FLAG =", 5, nullptr, nullptr},
      {"TX_FLAG = ;x", 5, nullptr, nullptr},
      {"# comment", 1, nullptr, nullptr},
      {"; comment", 1, nullptr, nullptr},
      {"", 1, nullptr, nullptr},
      {"   \r\n", 1, nullptr, nullptr},
      {"TX_FILE=\"my file.wav\" rest", 0, "TX_FILE", "my file.wav"},
      {"TX_FILE='a#b'", 0, "TX_FILE", "a"},
      {"K=bare value", 0, "K", "bare"},
      {"K=v;c", 0, "K", "v"},
  };
  for (const auto& c : cases) {
    char key[128] = "unset", value[128] = "unset";
    EXPECT_EQ(parse_config_data(c.line, key, value), c.result) << c.line;
    if (c.key != nullptr) {
      EXPECT_STREQ(key, c.key) << c.line;
      EXPECT_STREQ(value, c.value) << c.line;
    }
  }
}

TEST(ConfigParseTest, LongKeysAndValuesAreCutTo127) {
  const std::string line = std::string(200, 'k') + "=" + std::string(200, 'v');
  char key[128], value[128];
  ASSERT_EQ(parse_config_data(line.c_str(), key, value), 0);
  EXPECT_EQ(std::string(key), std::string(127, 'k'));
  EXPECT_EQ(std::string(value), std::string(127, 'v'));
}

// The files are named by handset paths; the test reads them on the host.
class ConfigFileTest : public ::testing::Test {
 protected:
  static std::string Path() { return "/home/h323ua.conf"; }
  std::string Host(const std::string& handset_path = Path()) const { return root_.Host(handset_path); }
  void Write(const std::string& text) { std::ofstream(Host()) << text; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  merrow_test::TempRoot root_;
};

TEST_F(ConfigFileTest, GetConfTakesTheFirstMatchingLine) {
  Write("# capture\nTX_FILE = '/home/tx a.wav'\nTX_FLAG=1\nTX_FLAG=2\n");
  char value[128] = {};
  EXPECT_EQ(mCFG_GetConf(Path().c_str(), "TX_FLAG", value, 128), 0);
  EXPECT_STREQ(value, "1");
  EXPECT_EQ(get_conf(Path().c_str(), "TX_FILE", value, 128), 0);
  EXPECT_STREQ(value, "/home/tx a.wav");
  EXPECT_EQ(mCFG_GetConf(Path().c_str(), "RX_FLAG", value, 128), -1);
  EXPECT_EQ(mCFG_GetConf("/home/none.conf", "TX_FLAG", value, 128), -1);
}

TEST_F(ConfigFileTest, SetConfRewritesOnlyTheExactKeyAndKeepsTheFirstBackup) {
  const std::string original = "TX_FILE=/home/a.wav\n  TX = 0\nTX_FLAG=1\n";
  Write(original);
  ASSERT_EQ(mCFG_SetConf(Path().c_str(), "TX", "5", "set"), 0);
  EXPECT_EQ(Read(Host()), "TX_FILE=/home/a.wav\n  TX=5\t\t# set\nTX_FLAG=1\n");
  EXPECT_EQ(Read(Host() + ".backup"), original);
  EXPECT_NE(access((Host() + ".tmp").c_str(), F_OK), 0);

  ASSERT_EQ(set_conf(Path().c_str(), "RX_FLAG", "1", "new"), 0);
  EXPECT_EQ(Read(Host()), "TX_FILE=/home/a.wav\n  TX=5\t\t# set\nTX_FLAG=1\nRX_FLAG=1\t\t# new\n");
  EXPECT_EQ(Read(Host() + ".backup"), original);
}

TEST_F(ConfigFileTest, SetConfKeepsLongLinesWholeAndCutsTheRewrittenOne) {
  const std::string comment = "# " + std::string(300, 'c') + " TX=1\n";
  Write(comment + "TX=0");
  ASSERT_EQ(mCFG_SetConf(Path().c_str(), "TX", std::string(200, '9').c_str(), "x"), 0);
  const std::string text = Read(Host());
  ASSERT_EQ(text.rfind(comment, 0), 0u);
  const std::string rewritten = text.substr(comment.size());
  EXPECT_EQ(rewritten.size(), 127u);
  EXPECT_EQ(rewritten.rfind("TX=999", 0), 0u);
  EXPECT_EQ(rewritten.back(), '\n');
}

TEST_F(ConfigFileTest, SetConfErrors) {
  EXPECT_EQ(mCFG_SetConf(Path().c_str(), "TX", "1", ""), 1);
  Write("TX=0\n");
  mkdir((Host() + ".tmp").c_str(), 0700);  // the temporary file cannot be made
  EXPECT_EQ(mCFG_SetConf(Path().c_str(), "TX", "1", ""), 2);
  rmdir((Host() + ".tmp").c_str());
  EXPECT_EQ(Read(Host()), "TX=0\n");
}

// A handset path, absolute or relative, names a file under the root folder,
// and so do its ".tmp" and ".backup" siblings; ".." stops at the root.
TEST_F(ConfigFileTest, PathsResolveUnderTheRootFolder) {
  mkdir(Host("/data").c_str(), 0755);
  std::ofstream(Host("/data/x.conf")) << "A=1\n";
  char value[128] = {};
  for (const char* path : {"/data/x.conf", "/../data/x.conf"}) {
    EXPECT_EQ(mCFG_GetConf(path, "A", value, 128), 0) << path;
    EXPECT_STREQ(value, "1");
  }
  ASSERT_EQ(mCFG_SetConf("/data/x.conf", "A", "2", "c"), 0);
  EXPECT_EQ(Read(Host("/data/x.conf")), "A=2\t\t# c\n");
  EXPECT_EQ(Read(Host("/data/x.conf.backup")), "A=1\n");
  EXPECT_NE(access(Host("/data/x.conf.tmp").c_str(), F_OK), 0);
  // The working directory lies under the root: <root>/phone.
  std::ofstream(Host("/phone/rel.conf")) << "B=3\n";
  EXPECT_EQ(mCFG_GetConf("rel.conf", "B", value, 128), 0);
  EXPECT_STREQ(value, "3");
}

// A link out of the root folder leads nowhere: neither the file nor its
// siblings are read, written or renamed outside.
TEST_F(ConfigFileTest, LinksOutOfTheRootLeadNowhere) {
  handset_testing::TempDir host("config-outside");
  ASSERT_TRUE(host.ok()) << host.error();
  const std::string outside = host.path();
  std::ofstream(outside + "/x.conf") << "A=1\n";
  mkdir(Host("/data").c_str(), 0755);
  ASSERT_EQ(symlink(outside.c_str(), Host("/data/abs").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/x.conf").c_str(), Host("/data/link.conf").c_str()), 0);
  char value[128] = {};
  for (const char* path : {"/data/abs/x.conf", "/data/link.conf"}) {
    EXPECT_EQ(mCFG_GetConf(path, "A", value, 128), -1) << path;
    EXPECT_EQ(mCFG_SetConf(path, "A", "2", ""), 1) << path;
  }
  // The temporary file beside a file of the root is a link out.
  std::ofstream(Host("/data/y.conf")) << "A=1\n";
  ASSERT_EQ(symlink((outside + "/y.tmp").c_str(), Host("/data/y.conf.tmp").c_str()), 0);
  EXPECT_EQ(mCFG_SetConf("/data/y.conf", "A", "2", ""), 2);
  EXPECT_EQ(Read(outside + "/x.conf"), "A=1\n");
  EXPECT_EQ(access((outside + "/y.tmp").c_str(), F_OK), -1);
  EXPECT_EQ(access((outside + "/x.conf.backup").c_str(), F_OK), -1);
}

// The expected text of Python's base64 in the line format: 64 characters
// a line, CR LF after each full line and after a final padded group.
std::string PythonBase64(const std::vector<unsigned char>& data) {
  std::string hex;
  for (unsigned char b : data) {
    char h[3];
    snprintf(h, sizeof h, "%02x", b);
    hex += h;
  }
  const std::string cmd =
      "python3 -c \"import base64,sys; d=bytes.fromhex(sys.argv[1]); e=base64.b64encode(d)."
      "decode(); L=[e[i:i+64] for i in range(0,len(e),64)]; out=''.join(l+('\\r\\n' if "
      "len(l)==64 or (i==len(L)-1 and len(d)%3) else '') for i,l in enumerate(L)); "
      "sys.stdout.write(out.encode().hex())\" " +
      (hex.empty() ? std::string("''") : hex);
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "<no python>";
  std::string out_hex;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out_hex.append(buf, n);
  pclose(p);
  std::string out;
  for (size_t i = 0; i + 1 < out_hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(out_hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

TEST(Base64Test, MatchesPythonInTheLineFormat) {
  for (int length : {0, 1, 2, 3, 4, 5, 46, 47, 48, 49, 50, 95, 96, 97, 200}) {
    std::vector<unsigned char> data(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) data[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 37 + 11);
    std::vector<char> text(static_cast<size_t>(length) * 2 + 16);
    const int n = mB64_Encode(data.data(), text.data(), length);
    const std::string got(text.data(), static_cast<size_t>(n));
    EXPECT_EQ(got, PythonBase64(data)) << length << " bytes";
    std::vector<unsigned char> back(static_cast<size_t>(length) + 3);
    EXPECT_EQ(mB64_Decode(got.c_str(), back.data(), n), n <= 3 ? 0 : length) << length;
    back.resize(static_cast<size_t>(length));
    EXPECT_EQ(back, data) << length;
  }
}

TEST(Base64Test, LineFormatCases) {
  char text[80];
  const unsigned char three[3] = {'a', 'b', 'c'};
  EXPECT_EQ(mB64_Encode(three, text, 3), 4);
  EXPECT_EQ(std::string(text, 4), "YWJj");
  EXPECT_EQ(base64enc_buffer(three, text, 2), 6);
  EXPECT_EQ(std::string(text, 6), "YWI=\r\n");
  unsigned char forty_eight[48] = {};
  EXPECT_EQ(mB64_Encode(forty_eight, text, 48), 66);
  EXPECT_EQ(std::string(text + 64, 2), "\r\n");
}

TEST(Base64Test, DecodeCountsFillAndRefusesForeignCharacters) {
  unsigned char out[16];
  EXPECT_EQ(mB64_Decode("YWI=", out, 4), 2);
  EXPECT_EQ(base64dec_buffer("YQ==\r\n", out, 6), 1);
  EXPECT_EQ(mB64_Decode("YWJj\r\nYWJj", out, 10), 6);
  EXPECT_EQ(mB64_Decode("YWI", out, 3), 0);
  EXPECT_EQ(mB64_Decode("\r\n\r\n", out, 4), 0);
  EXPECT_EQ(mB64_Decode("YW*j", out, 4), -1);
  EXPECT_EQ(mB64_Decode("YW\xc3\xa9", out, 4), -1);
  EXPECT_EQ(mB64_Decode("YQ==YWJj", out, 8), -1);  // fill before the end
  EXPECT_EQ(mB64_Decode("Y=Jj", out, 4), -1);
}

}  // namespace
