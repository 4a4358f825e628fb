/*
 * Joins the banner from literals at compile time, widens it to char32_t and hands out a pointer to
 * that static, zero-terminated copy.
 */
#include "libtessan/Sms/tsnsmslib/entry/client.h"

namespace {

#define TSN_BANNER_RULE "=================================================="

constexpr char kBanner[] = TSN_BANNER_RULE
    "\nTessan SMS/EMS client engine"
    "\nHandset: Wi-Fi voice handset on a Linux PC"
    "\nVendor: the handset's messaging team"
    "\nBuilt: " __DATE__
    "\nVersion: 2.0-0016-MUSi-0.6a"
    "\nTools: C++20, " __VERSION__
    "\nByte order: little endian"
#ifdef NDEBUG
    "\nBuild: release"
#else
    "\nBuild: debug"
#endif
    "\n" TSN_BANNER_RULE "\n";

#undef TSN_BANNER_RULE

struct Banner {
  char32_t text[sizeof kBanner];
  constexpr Banner() : text() {
    // The count takes in the terminating zero, and the cast keeps a byte above 0x7F from widening
    // as a negative value.
    for (unsigned i = 0; i < sizeof kBanner; ++i) text[i] = static_cast<unsigned char>(kBanner[i]);
  }
};

constexpr Banner kWide;

}  // namespace

const char32_t* ClientEMSVersion() { return kWide.text; }
