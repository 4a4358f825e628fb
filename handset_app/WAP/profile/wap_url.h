// The URL texts of the WAP screens: the scheme's normalisation, the
// direct-object check and the dotted-address test of a profile's address.
#pragma once

#include <cstddef>
#include <string>

// The URL buffers: 293 characters and the NUL.
constexpr size_t kWapUrlBuffer = 294;
constexpr const char kWapHttp[] = "http://";
constexpr const char kWapHttps[] = "https://";

// URL normalisation: a lower-cased "http://" or "https://" scheme, else
// "http://" put in front. False (the text unchanged) when the result would
// not fit `limit` characters.
bool wap_ProtocolStrToSmall(std::string* url, size_t limit = kWapUrlBuffer - 1);
// True for a URL ending in gif, jpg, png, mmf, mid, amr, jpeg or midi.
bool wap_IsDirectObject(const std::string& url);
// Four decimal numbers in 0..255 separated by single characters; an empty
// or absent text counts as 0.0.0.0.
bool wap_IsDottedAddress(const char* text);
