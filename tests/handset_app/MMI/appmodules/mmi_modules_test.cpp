// The least forms of the MMI modules' services: codes are encoded as the
// stored form.
#include <gtest/gtest.h>

#include "handset_app/MMI/appmodules/mmi_modules.h"
#include "handset_app/ids/message_ids.h"

namespace {

TEST(MmiModules, SecurityCodesInTheirStoredForm) {
  const struct {
    const char* text;
    uint32_t stored;
  } cases[] = {
      {"1234", 0x1234FFFF}, {"0", 0x0FFFFFFF},    {"12345678", 0x12345678},
      {"", 0xFFFFFFFF},     {"123456789", 0xFFFFFFFF}, {"12a4", 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sec1_EncodeSecurityCode(c.text), c.stored);
  }
  EXPECT_EQ(sec1_EncodeSecurityCode(nullptr), 0xFFFFFFFFu);
}

}  // namespace
