// Base64 (RFC 4648 alphabet) in lines of 64 characters ended by CR LF.
#pragma once

extern "C" {

// Writes the text of `count` bytes (line ends included, no terminating
// zero); the number of characters written.
int mB64_Encode(const unsigned char* bytes, char* text, int count);
int base64enc_buffer(const unsigned char* bytes, char* text, int count);

// Decodes `count` characters (CR LF between groups allowed); the number of
// bytes written (3 per group at most), 0 for fewer than 4 characters, or
// -1 when a character is outside the alphabet or "=" is misplaced.
int mB64_Decode(const char* text, unsigned char* bytes, int count);
int base64dec_buffer(const char* text, unsigned char* bytes, int count);

}  // extern "C"
