#include "libmerrow/security/pwd_sym_enc_session.h"

#include <openssl/crypto.h>

#include <cstring>

PwdSymEncSession::PwdSymEncSession(const CString& extension, const CString& password)
    : ICryptoSession(extension, password), mSessionPassword(password) {}

PwdSymEncSession::PwdSymEncSession(const CString& password) : mSessionPassword(password) {}

PwdSymEncSession::~PwdSymEncSession() {
  Wipe(mSessionPassword);
  OPENSSL_cleanse(mAnswer, sizeof(mAnswer));
}

void PwdSymEncSession::SetEncryptionType(bool type_new) {
  mType = type_new ? CCryptoAgent::TYPE_NEW : CCryptoAgent::TYPE_OLD;
}

const char* PwdSymEncSession::ProfileName() const {
  return mType == CCryptoAgent::TYPE_OLD ? "DES 56 (Type Old)" : "DES 56 (Type New)";
}

uint32_t PwdSymEncSession::EncryptPasswd(const EmClearToken& token) {
  std::memset(mAnswer, 0, sizeof(mAnswer));
  mAnswerLength = 0;
  unsigned int length = 0;
  const uint32_t result = CCryptoAgent::_encryptChallenge(token, mSessionPassword.GetBuffer(),
                                                          mAnswer, length, mType);
  mAnswerLength = length <= sizeof(mAnswer) ? length : 0;
  return result;
}

bool PwdSymEncSession::EncryptedPasswd(unsigned char* buf, int n) const {
  if (mAnswerLength == 0 || n < 0 || n > kAnswerBytes || (n > 0 && buf == nullptr)) return false;
  if (n > 0) std::memcpy(buf, mAnswer, n);
  return true;
}
