// The wap module's URL normalisation, media check and dotted-address test.
#include <gtest/gtest.h>

#include <string>

#include "handset_app/MMI/wap/module/wap_module.h"

namespace {

TEST(WapModule, UrlNormalisation) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case c : {Case{"www.example.com/a.mid", "http://www.example.com/a.mid"},
                       Case{"HTTP://Example.com/X", "http://Example.com/X"}, Case{"HttpS://a/b", "https://a/b"},
                       Case{"http://", "http://"}, Case{"", "http://"}, Case{"ftp://x", "http://ftp://x"}}) {
    std::string url = c.in;
    EXPECT_TRUE(wap_ProtocolStrToSmall(&url)) << c.in;
    EXPECT_EQ(url, c.out) << c.in;
  }
  // A text that would not fit its buffer with the scheme is left alone.
  std::string full(kWapUrlBuffer - 1, 'a');
  EXPECT_FALSE(wap_ProtocolStrToSmall(&full));
  EXPECT_EQ(full.size(), kWapUrlBuffer - 1);
  std::string fits(kWapUrlBuffer - 8, 'a');
  EXPECT_TRUE(wap_ProtocolStrToSmall(&fits));
  EXPECT_EQ(fits.size(), kWapUrlBuffer - 1);
}

TEST(WapModule, MediaCheck) {
  for (const char* yes : {"http://a/b.mid", "http://a/b.gif", "http://a/b.jpeg", "http://a/b.midi", "http://a/x.amr"})
    EXPECT_TRUE(wap_IsDirectObject(yes)) << yes;
  // Case-sensitive: capitals are no media.
  for (const char* no : {"http://a/B.MID", "http://a/page.wml", "", "mid"})
    EXPECT_EQ(wap_IsDirectObject(no), std::string(no) == "mid") << no;
}

TEST(WapModule, DottedAddress) {
  for (const char* yes : {"10.0.0.1", "", "255.255.255.255", "1-2-3-4"}) EXPECT_TRUE(wap_IsDottedAddress(yes)) << yes;
  EXPECT_TRUE(wap_IsDottedAddress(nullptr));
  for (const char* no : {"10.0.0.256", "1.2.3.1000", "1.2.3", "1.2.3.4.5", "a.b.c.d", "1..2.3"})
    EXPECT_FALSE(wap_IsDottedAddress(no)) << no;
}

}  // namespace
