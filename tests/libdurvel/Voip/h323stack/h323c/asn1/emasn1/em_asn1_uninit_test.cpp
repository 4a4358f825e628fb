// The ASN.1 layer before EmASN1InitLibrary (its own program: the library
// stays initialised once initialised).
#include <gtest/gtest.h>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"

namespace {

// Makes the layer's context, flag, codec and free calls before the library is initialised and
// expects the same refusal code from them, then initialises it and expects the context calls to
// succeed. Both halves share one context and must stay in this order, because the first
// EmASN1InitLibrary call ends the state that the refusals depend on.
TEST(Asn1LayerBeforeInit, EveryOperationIsRefusedUntilTheLibraryIsInitialised) {
  EXPECT_EQ(EmASN1GetContextSize(), 0u);
  _EmASN1Context context{};
  // A valid type is set by hand, so that the check after the refused uninit can tell an untouched
  // context from a cleared one.
  context.pduType = EM_ASN1_PDUTYPE_H225_RAS;
  EXPECT_EQ(EmASN1UnInitContext(&context), 0xC800000Cu);
  EXPECT_EQ(context.pduType, EM_ASN1_PDUTYPE_H225_RAS);  // left alone
  EXPECT_EQ(EmASN1SetEncodingFlags(&context, 2), 0xC800000Cu);
  EXPECT_EQ(EmASN1SetDecodingFlags(&context, 2), 0xC800000Cu);
  EmRasMessage ras{};
  uint8_t* buffer = nullptr;
  long length = 0;
  EXPECT_EQ(EmASN1EncodePDU(&context, &ras, &buffer, &length), 0xC800000Cu);
  uint8_t octets[4] = {};
  uint8_t* source = octets;
  uint32_t sourceLength = sizeof octets;
  void* value = nullptr;
  EXPECT_EQ(EmASN1DecodePDU(&context, &value, 0, &source, &sourceLength), 0xC800000Cu);
  EXPECT_EQ(EmASN1FreePDU(&context, &ras), 0xC800000Cu);
  EXPECT_EQ(EmASN1FreeBuf(&context, octets), 0xC800000Cu);
  // Initialisation clears the type first.
  EXPECT_EQ(EmASN1InitContext(&context, EM_ASN1_PDUTYPE_H225_RAS), 0xC800000Cu);
  EXPECT_EQ(context.pduType, EM_ASN1_PDUTYPE_INVALID);

  uint32_t size = EmASN1InitLibrary();
  EXPECT_EQ(size, sizeof(_EmASN1Context));
  EXPECT_EQ(EmASN1GetContextSize(), size);
  EXPECT_EQ(EmASN1InitLibrary(), size);
  EXPECT_EQ(EmASN1InitContext(&context, EM_ASN1_PDUTYPE_H225_RAS), 0u);
  EXPECT_EQ(EmASN1UnInitContext(&context), 0u);
}

}  // namespace
