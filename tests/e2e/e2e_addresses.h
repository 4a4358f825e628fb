// Loopback addresses of each end-to-end test's own, so that the tests run
// side by side: a test's handsets take 127.0.N.2, 127.0.N.3 (and a third
// party 127.0.N.4), N its own. N is the binary's base (E2E_NET_BASE) plus
// the test's index among the binary's tests in their order of registration,
// below the binary's count (E2E_NET_COUNT); tests/e2e/CMakeLists.txt hands
// out the ranges. HANDSET_E2E_COPY=K (1 to 99) in the environment moves a
// run to 127.(100+K).N.x, so that copies of one test run side by side.
// The includer defines E2E_NET_BASE and E2E_NET_COUNT.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace e2e {

// The second octet: 0, or 100+K for copy K.
inline int CopyOctet() {
  const char* k = std::getenv("HANDSET_E2E_COPY");
  if (k == nullptr || *k == '\0') return 0;
  char* end = nullptr;
  const long n = std::strtol(k, &end, 10);
  if (*end != '\0' || n < 1 || n > 99) {
    ADD_FAILURE() << "HANDSET_E2E_COPY is a number from 1 to 99, not \"" << k << "\"";
    return 0;
  }
  return 100 + static_cast<int>(n);
}

// 127.S.net.host, S the copy's octet.
inline std::string Loopback(int net, int host) {
  return "127." + std::to_string(CopyOctet()) + "." + std::to_string(net) + "." + std::to_string(host);
}

// The running test's index among the binary's tests, filtered or not, or
// -1 outside a test.
inline int TestIndex() {
  const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
  const ::testing::TestInfo* self = unit->current_test_info();
  if (self == nullptr) return -1;
  int index = 0;
  for (int s = 0; s < unit->total_test_suite_count(); ++s) {
    const ::testing::TestSuite* suite = unit->GetTestSuite(s);
    for (int t = 0; t < suite->total_test_count(); ++t, ++index)
      if (suite->GetTestInfo(t) == self) return index;
  }
  return -1;
}

// The running test's third octet.
inline int TestNet() {
  const int index = TestIndex();
  if (index < 0 || index >= E2E_NET_COUNT) {
    ADD_FAILURE() << "test " << index << " of this binary is past its " << E2E_NET_COUNT
                  << " loopback nets from 127.0." << E2E_NET_BASE << ".x (tests/e2e/CMakeLists.txt)";
    return E2E_NET_BASE;
  }
  return E2E_NET_BASE + index;
}

// The running test's address `host` (2 and 3 for its handsets).
inline std::string TestAddress(int host) { return Loopback(TestNet(), host); }

}  // namespace e2e
