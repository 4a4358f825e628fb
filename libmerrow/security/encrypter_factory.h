// Creates the media ciphers; the caller owns what it gets and deletes it
// through the interface.
#pragma once

#include "libmerrow/security/encrypter.h"
#include "libmerrow/security/media_ciphers.h"

class EncrypterFactory {
 public:
  static NullAlgorithm* CreateNullAlgorithm();
  static ZRCAlgorithm* CreateZRCAlgorithm();
  static AES128CTRAlgorithm* CreateAES128CTR();

  // The cipher of a choice, initialised with its key. Null for an
  // algorithm that is none of the three (never a cipher that sends in the
  // clear in place of the one chosen), a key length beyond the key field,
  // or a key the cipher refuses.
  static Encrypter* Create(const MediaEncryptParams& params);
};
