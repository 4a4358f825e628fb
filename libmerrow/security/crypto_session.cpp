/*
 * Holds a session's extension and password, and overwrites the password buffer's full capacity,
 * not just the current text, on destruction.
 */
#include "libmerrow/security/crypto_session.h"

#include <openssl/crypto.h>

ICryptoSession::ICryptoSession(const CString& extension, const CString& password)
    : mExtension(extension), mPassword(password) {}

ICryptoSession::~ICryptoSession() { Wipe(mPassword); }

void ICryptoSession::Wipe(CString& text) {
  if (text.GetBuffer() != nullptr && text.GetCapacity() > 0)
    OPENSSL_cleanse(text.GetBuffer(), text.GetCapacity());
  text.Empty();
}
