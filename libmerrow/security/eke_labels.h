// The labels of the two key derivations of the Diffie-Hellman EKE profile,
// which the gatekeeper uses alike: the authentication key is derived over
// the 8-character label followed by Re and Rg, the encryption key over the
// 11-character label followed by the same 8 bytes. Plain texts without a
// terminator on the wire; this header has no other dependency so that a
// peer's code can share it.
#pragma once

inline constexpr char kEkeAuthorizationLabel[] = "AUTH_KEY";
inline constexpr char kEkeEncryptionLabel[] = "ENCRYPT_KEY";
inline constexpr int kEkeAuthorizationLabelBytes = sizeof(kEkeAuthorizationLabel) - 1;
inline constexpr int kEkeEncryptionLabelBytes = sizeof(kEkeEncryptionLabel) - 1;
static_assert(kEkeAuthorizationLabelBytes == 8 && kEkeEncryptionLabelBytes == 11);
