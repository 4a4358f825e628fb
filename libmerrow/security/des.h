// One DES block (FIPS 46): an 8-byte block under an 8-byte key whose
// parity bits are ignored. The block operation is OpenSSL's, from its
// legacy provider, loaded into a library context of this module's own.
#pragma once

// Source and result may be the same block. False, with the result
// untouched, when the cipher library offers no DES.
bool DesEncrypt(const char* source, char* result, const char* key);
bool DesDecrypt(const char* source, char* result, const char* key);

// Whether DES could be loaded.
bool DesAvailable();
