// An integrity check value whose digest cannot be computed (OpenSSL's
// allocations failing) is never taken for "nothing to protect": the
// processor reports it with the message unchanged, and a RAS request
// under it is refused. The executable has its own main, which hands
// OpenSSL allocation functions that can be told to fail before OpenSSL
// allocates anything; it plays the program for the library as the other
// call-manager tests do.
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/h323/ras/ras_integrity.h"
#include "libmerrow/security/icv_processor.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

std::atomic<bool> g_fail{false};
bool g_installed = false;

void* Malloc(size_t n, const char*, int) { return g_fail ? nullptr : std::malloc(n); }
void* Realloc(void* p, size_t n, const char*, int) { return g_fail ? nullptr : std::realloc(p, n); }
void Free(void* p, const char*, int) { std::free(p); }

using Bytes = std::vector<unsigned char>;

const Bytes kPlaceholder = {0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab, 0xac};

// A message holding the placeholder once between other octets.
Bytes Message() {
  Bytes m(3 + kPlaceholder.size() + 1);
  m[0] = 0x01;
  m[1] = 0x02;
  m[2] = 0x03;
  std::copy(kPlaceholder.begin(), kPlaceholder.end(), m.begin() + 3);
  m.back() = 0x04;
  return m;
}

class IcvWithoutMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_installed) << "OpenSSL allocated before the test's functions were installed";
    // One digest with memory first: what OpenSSL sets up once is in place.
    Bytes m = Message();
    unsigned char out[kRasIcvLength];
    ASSERT_EQ(processor_.GenerateICV(m.data(), static_cast<int>(m.size()), kPlaceholder.data(),
                                     kRasIcvLength, out),
              ICVProcessor::ICV_OK);
  }
  void TearDown() override { g_fail = false; }

  const Bytes key_ = Bytes(20, 0x0c);
  ICVProcessor processor_{CryptoKey(20, key_.data())};
};

TEST_F(IcvWithoutMemory, TheProcessorReportsItAndLeavesTheMessage) {
  Bytes m = Message();
  unsigned char out[kRasIcvLength] = {};
  g_fail = true;
  const int rc = processor_.GenerateICV(m.data(), static_cast<int>(m.size()), kPlaceholder.data(),
                                        kRasIcvLength, out);
  g_fail = false;
  EXPECT_EQ(rc, ICVProcessor::ICV_NO_DIGEST);
  EXPECT_EQ(m, Message());
  // With memory again the same message gets its value.
  EXPECT_EQ(processor_.GenerateICV(m.data(), static_cast<int>(m.size()), kPlaceholder.data(),
                                   kRasIcvLength, out),
            ICVProcessor::ICV_OK);
  EXPECT_NE(m, Message());
}

TEST_F(IcvWithoutMemory, ARasRequestIsRefused) {
  Bytes m = Message();
  _RASEndpointInfo info{};
  info.reqBuffer = m.data();
  info.reqLength = static_cast<uint32_t>(m.size());
  merrow_test::ClearSyslogLines();
  g_fail = true;
  const int rc = mHAL_RAS_OutgoingMsg_Validate(&info, &processor_, kPlaceholder.data());
  g_fail = false;
  // Not 2, which sends the message as it is.
  EXPECT_EQ(rc, 3);
  EXPECT_TRUE(merrow_test::Logged("mHAL_RAS_OutgoingMsg_Validate: GenerateICV failed, error=7"));
  EXPECT_EQ(m, Message());
}

}  // namespace

int main(int argc, char** argv) {
  g_installed = CRYPTO_set_mem_functions(Malloc, Realloc, Free) == 1;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
