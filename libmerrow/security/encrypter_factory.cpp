#include "libmerrow/security/encrypter_factory.h"

#include <memory>

NullAlgorithm* EncrypterFactory::CreateNullAlgorithm() { return new NullAlgorithm; }

ZRCAlgorithm* EncrypterFactory::CreateZRCAlgorithm() { return new ZRCAlgorithm; }

AES128CTRAlgorithm* EncrypterFactory::CreateAES128CTR() { return new AES128CTRAlgorithm; }

Encrypter* EncrypterFactory::Create(const MediaEncryptParams& params) {
  if (params.keyLength > MediaEncryptParams::kKeyBytes) return nullptr;
  std::unique_ptr<Encrypter> cipher;
  switch (params.algorithm) {
    case MediaEncryptParams::kNone:
      cipher.reset(CreateNullAlgorithm());
      break;
    case MediaEncryptParams::kZrc:
      cipher.reset(CreateZRCAlgorithm());
      break;
    case MediaEncryptParams::kAes128Ctr:
      cipher.reset(CreateAES128CTR());
      break;
    default:
      return nullptr;
  }
  if (cipher->Initialize(params.key, params.keyLength) != kEncrypterOk) return nullptr;
  return cipher.release();
}
