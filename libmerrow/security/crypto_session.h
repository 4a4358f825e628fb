// The H.235 security session behind which the registration layer keeps the
// profile the gatekeeper chose: the password-based DES-56 answer or the
// Diffie-Hellman encrypted key exchange. A session holds the user's
// extension and password; the password is wiped when the session goes.
#pragma once

#include "libmerrow/foundation/cstring.h"

class AESEncrypter;
class ICVProcessor;

class ICryptoSession {
 public:
  // SessionType values.
  static constexpr int kPasswordSession = 0;
  static constexpr int kEkeSession = 1;

  ICryptoSession() = default;
  ICryptoSession(const CString& extension, const CString& password);
  virtual ~ICryptoSession();
  ICryptoSession(const ICryptoSession&) = delete;
  ICryptoSession& operator=(const ICryptoSession&) = delete;

  // The 8 bytes of Re followed by the gatekeeper's new nonce.
  virtual void Renegotiate(const unsigned char* nonces) = 0;
  // Null when the profile has no integrity check or message cipher.
  virtual ICVProcessor* ICVProc() = 0;
  virtual AESEncrypter* Encrypter() = 0;
  virtual int SessionType() const = 0;
  virtual bool SIDEqual(const unsigned char* sid, int length) const = 0;
  virtual const unsigned char* SID() const { return nullptr; }
  virtual int SIDLength() const { return 0; }

  const CString& Extension() const { return mExtension; }

 protected:
  // Overwrites the text's buffer.
  static void Wipe(CString& text);

  CString mExtension;
  CString mPassword;
};
