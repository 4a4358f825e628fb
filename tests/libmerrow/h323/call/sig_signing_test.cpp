// Who may act on the call-signalling channel under the key exchange: a
// CONNECT or an INFORMATION of the server only with the session's token
// and a right check value.
#include "tests/libmerrow/h323/call/sig_channel_fixture.h"

namespace {

using namespace sig_test;

// Under the key exchange a CONNECT or an INFORMATION acts only when it
// carries the session's token with a right check value: unsigned, wrongly
// signed or naming another session it changes nothing, and the channel
// goes on. Under the password profile nothing is checked.
struct SigningCase {
  const char* name;
  bool eke;
  Signing signing;
  bool acts;
  const char* line;  // logged when refused
};
void PrintTo(const SigningCase& c, std::ostream* os) { *os << c.name; }

class SigChannelSigning : public SigChannel, public ::testing::WithParamInterface<SigningCase> {};

TEST_P(SigChannelSigning, OnlyASignedMessageActsUnderTheKeyExchange) {
  const SigningCase& c = GetParam();
  TestEkeSession eke({0xA1, 0xB2, 0xC3, 0xD4});
  PwdSymEncSession password(CString("secret"));
  Open(c.eke ? static_cast<ICryptoSession*>(&eke) : &password);
  Read();
  Proceed();
  merrow_test::ClearSyslogLines();
  // The CONNECT as the case signs it, then a signed one where it did not act.
  SendConnect(c.signing);
  EXPECT_EQ(H225Q931CallControl::state(), c.acts ? U10_ACTIVE : U3_OUT_CP);
  if (c.line != nullptr) {
    EXPECT_TRUE(Logged(c.line));
    EXPECT_TRUE(Logged("H225Q931CallControl::onReceive: IncomingMsg Validation failed"));
  }
  if (!c.acts) {
    SendConnect();
    ASSERT_EQ(H225Q931CallControl::state(), U10_ACTIVE);
  }
  AudioQueue();
  // An INFORMATION whose log-in update would change the extension.
  ASSERT_EQ(mHAL_cfg_setExtension("4711"), 0);
  SendLoginUpdate(
      [](H225eLoginInfoUpdate_updateType& u) {
        u.choice = H225enewExtPwd_chosen;
        strcpy(u.u.newExtPwd.userExtension, "4712");
      },
      c.signing);
  char extension[32];
  mHAL_cfg_getExtension(extension, sizeof extension);
  EXPECT_STREQ(extension, c.acts ? "4712" : "4711");
  EXPECT_EQ(H225Q931CallControl::state(), U10_ACTIVE);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, SigChannelSigning,
    ::testing::Values(
        SigningCase{"ekeSigned", true, Signing::kSigned, true, nullptr},
        SigningCase{"ekeUnsigned", true, Signing::kUnsigned, false,
                    "Q931Msg::ValidateIncoming: Security Alert - Q931IncomingMsg AuthenticateICV failed"},
        SigningCase{"ekeWrongValue", true, Signing::kWrongValue, false,
                    "Q931Msg::ValidateIncoming: AuthenticateICV error=3"},
        SigningCase{"ekeOtherSession", true, Signing::kOtherSession, false,
                    "Q931Msg::ValidateIncoming: Unknown SID"},
        SigningCase{"passwordUnsigned", false, Signing::kUnsigned, true, nullptr}),
    [](const ::testing::TestParamInfo<SigningCase>& i) { return std::string(i.param.name); });

}  // namespace
