// Device management's calls into the kit: the reply's multipart form
// follows the session proxy's protocol kind.
#include "handset_app/WAP/wctr/mmc_calls.h"

#include <gtest/gtest.h>

#include "handset_app/browser/net/devmgmt/mmc.h"
#include "handset_app/browser/net/iproxy.h"

namespace {

// The stub GetProtocol below returns this. It stands at namespace scope so that a lambda without
// captures can read it while the test changes it between calls.
int gProtocol = 0;

TEST(MmcCalls, TheProxysProtocolKindChoosesTheReplysForm) {
  MmcPortingInstall();
  static const reqman::IProxyOps kOps = [] {
    reqman::IProxyOps ops{};
    ops.GetProtocol = [](reqman::IProxy*) { return gProtocol; };
    return ops;
  }();
  reqman::IProxy proxy{};
  proxy.ops = &kOps;
  reqman::IProxy bare{};
  const uint32_t id = MmcProxyId(&proxy);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(MmcProxyOf(id), &proxy);
  struct Case {
    int answer;
    int kind;
  } cases[] = {{1, 1}, {2, 2}, {0, 2}, {7, 2}};
  // The id is taken once and the protocol is asked again for each case, so a changed answer shows
  // at once. Just 1 gives kind 1; 0 and 7 fall to kind 2.
  for (const Case& c : cases) {
    gProtocol = c.answer;
    EXPECT_EQ(gMmcNeighbours.ProxyProtocol(id), c.kind) << c.answer;
  }
  // No proxy, or one without the operation: plain HTTP.
  EXPECT_EQ(gMmcNeighbours.ProxyProtocol(0), 2);
  EXPECT_EQ(gMmcNeighbours.ProxyProtocol(MmcProxyId(&bare)), 2);
  EXPECT_EQ(MmcProxyId(nullptr), 0u);
  std::string type;
  MMCReplyMultipart("application/vnd.rireride.mmc-wbxml", "cid:element.1@handset.mmc", "x", {},
                    gMmcNeighbours.ProxyProtocol(id), &type);
  // A search from position 0 that must return 0 is a prefix test. gProtocol is still 7 from the
  // last case, so this reply has kind 2.
  EXPECT_EQ(type.rfind("multipart/related;", 0), 0u) << type;
  gProtocol = 1;
  MMCReplyMultipart("application/vnd.rireride.mmc-wbxml", "cid:element.1@handset.mmc", "x", {},
                    gMmcNeighbours.ProxyProtocol(id), &type);
  EXPECT_EQ(type.rfind("application/vnd.wap.multipart.related;", 0), 0u) << type;
}

}  // namespace
