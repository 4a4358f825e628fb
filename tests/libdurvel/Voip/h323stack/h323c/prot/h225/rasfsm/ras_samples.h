// One value of every RasMessage alternative the RAS layer knows, in the
// text form: its mandatory components, a requestSeqNum of 999, a
// protocolIdentifier of another version where the alternative has one, and
// one optional component present, so that preparation visibly changes them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_asn1_svcs.h"
#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/em_h225ras.h"
#include "platform/asn1/text/text.h"

namespace ras_testing {

// Adjacent string literals join at compile time, so each table entry that uses these macros is
// still one text. This one holds a whole component, name and value; the other three hold only a
// value, and the entry writes the component name in front, as in "rasAddress " kTA. All four are
// undefined after the table, so they don't reach the files that include this one.
#define kNSD                                                                                    \
  "nonStandardData { nonStandardIdentifier h221NonStandard : { t35CountryCode 181, t35Extension " \
  "0, manufacturerCode 1 }, data '01'H }"
// The address is four octets in hex: 0A 00 00 02 is 10.0.0.2.
#define kTA "ipAddress : { ip '0A000002'H, port 1719 }"
#define kET "{ mc FALSE, undefinedNode FALSE }"
// 32 hex digits make 16 octets, the fixed size of a ConferenceIdentifier.
#define kCID "'00112233445566778899AABBCCDDEEFF'H"

// One row of the table below. The tests take from it both the message to build and what they
// expect the other decoder to report.
struct Sample {
  // Counted from 1, while tshark counts from 0: GRQ is 1 here and 0 there. The tests also add it
  // to a base to give each message its own sequence number.
  uint32_t type;  // CHOICE number
  const char* name;
  // Prepared() doesn't read this field but takes the function as an argument, so a test can build
  // the same text with another one (EmASN1PrepareKARRQ on the RRQ entry) or with none.
  EmASN1PrepareFn prepare;
  // Where true, the text says version 4 and the tests expect version 2 after preparation; where
  // false, they expect no identifier.
  bool protocol;         // has a protocolIdentifier
  const char* text;
};

// Keep the entries in CHOICE order without gaps: type n sits at index n - 1. The tests rely on it,
// taking kSamples[3] for RRQ and working out the frame of type n as n + 1, since an unprepared GRQ
// comes first. NSM and XRS carry an empty tokens list as their optional component: in NSM
// nonStandardData is mandatory, and XRS doesn't use it.
inline const Sample kSamples[30] = {
    {1, "GRQ", EmASN1PrepareGRQ, true,
     "gatekeeperRequest : { requestSeqNum 999, protocolIdentifier { 0 0 8 2250 0 4 }, " kNSD ", rasAddress " kTA ", endpointType " kET " }"},
    {2, "GCF", EmASN1PrepareGCF, true,
     "gatekeeperConfirm : { requestSeqNum 999, protocolIdentifier { 0 0 8 2250 0 4 }, " kNSD ", rasAddress " kTA " }"},
    {3, "GRJ", EmASN1PrepareGRJ, true,
     "gatekeeperReject : { requestSeqNum 999, protocolIdentifier { 0 0 8 2250 0 4 }, " kNSD ", rejectReason resourceUnavailable : NULL }"},
    {4, "RRQ", EmASN1PrepareRRQ, true,
     "registrationRequest : { requestSeqNum 999, protocolIdentifier { 0 0 8 2250 0 4 }, " kNSD ", discoveryComplete FALSE, callSignalAddress { " kTA " }, rasAddress { " kTA " }, terminalType " kET ", endpointVendor { vendor { t35CountryCode 181, t35Extension 0, manufacturerCode 1 } } }"},
    {5, "RCF", EmASN1PrepareRCF, true,
     "registrationConfirm : { requestSeqNum 999, protocolIdentifier { 0 0 8 2250 0 4 }, " kNSD ", callSignalAddress { " kTA " }, endpointIdentifier \"EP-1\" }"},
    {6, "RRJ", EmASN1PrepareRRJ, true,
     "registrationReject : { requestSeqNum 999, protocolIdentifier { 0 0 8 2250 0 4 }, " kNSD ", rejectReason discoveryRequired : NULL }"},
    {7, "URQ", EmASN1PrepareURQ, false,
     "unregistrationRequest : { requestSeqNum 999, callSignalAddress { " kTA " }, " kNSD " }"},
    {8, "UCF", EmASN1PrepareUCF, false,
     "unregistrationConfirm : { requestSeqNum 999, " kNSD " }"},
    {9, "URJ", EmASN1PrepareURJ, false,
     "unregistrationReject : { requestSeqNum 999, rejectReason notCurrentlyRegistered : NULL, " kNSD " }"},
    {10, "ARQ", EmASN1PrepareARQ, false,
     "admissionRequest : { requestSeqNum 999, callType pointToPoint : NULL, endpointIdentifier \"EP-1\", srcInfo { dialledDigits : \"100\" }, bandWidth 640, callReferenceValue 1, " kNSD ", conferenceID " kCID ", activeMC FALSE, answerCall FALSE }"},
    {11, "ACF", EmASN1PrepareACF, false,
     "admissionConfirm : { requestSeqNum 999, bandWidth 640, callModel direct : NULL, destCallSignalAddress " kTA ", " kNSD " }"},
    {12, "ARJ", EmASN1PrepareARJ, false,
     "admissionReject : { requestSeqNum 999, rejectReason calledPartyNotRegistered : NULL, " kNSD " }"},
    {13, "BRQ", EmASN1PrepareBRQ, false,
     "bandwidthRequest : { requestSeqNum 999, endpointIdentifier \"EP-1\", conferenceID " kCID ", callReferenceValue 1, bandWidth 640, " kNSD " }"},
    {14, "BCF", EmASN1PrepareBCF, false,
     "bandwidthConfirm : { requestSeqNum 999, bandWidth 640, " kNSD " }"},
    {15, "BRJ", EmASN1PrepareBRJ, false,
     "bandwidthReject : { requestSeqNum 999, rejectReason notBound : NULL, allowedBandWidth 320, " kNSD " }"},
    {16, "DRQ", EmASN1PrepareDRQ, false,
     "disengageRequest : { requestSeqNum 999, endpointIdentifier \"EP-1\", conferenceID " kCID ", callReferenceValue 1, disengageReason normalDrop : NULL, " kNSD " }"},
    {17, "DCF", EmASN1PrepareDCF, false,
     "disengageConfirm : { requestSeqNum 999, " kNSD " }"},
    {18, "DRJ", EmASN1PrepareDRJ, false,
     "disengageReject : { requestSeqNum 999, rejectReason notRegistered : NULL, " kNSD " }"},
    {19, "LRQ", EmASN1PrepareLRQ, false,
     "locationRequest : { requestSeqNum 999, destinationInfo { dialledDigits : \"100\" }, " kNSD ", replyAddress " kTA " }"},
    {20, "LCF", EmASN1PrepareLCF, false,
     "locationConfirm : { requestSeqNum 999, callSignalAddress " kTA ", rasAddress " kTA ", " kNSD " }"},
    {21, "LRJ", EmASN1PrepareLRJ, false,
     "locationReject : { requestSeqNum 999, rejectReason notRegistered : NULL, " kNSD " }"},
    {22, "IRQ", EmASN1PrepareIRQ, false,
     "infoRequest : { requestSeqNum 999, callReferenceValue 0, " kNSD " }"},
    {23, "IRR", EmASN1PrepareIRR, false,
     "infoRequestResponse : { " kNSD ", requestSeqNum 999, endpointType " kET ", endpointIdentifier \"EP-1\", rasAddress " kTA ", callSignalAddress { " kTA " } }"},
    {24, "NSM", EmASN1PrepareNSM, false,
     "nonStandardMessage : { requestSeqNum 999, " kNSD ", tokens { } }"},
    {25, "XRS", EmASN1PrepareXRS, false,
     "unknownMessageResponse : { requestSeqNum 999, tokens { }, messageNotUnderstood '00'H }"},
    {26, "RIP", EmASN1PrepareRIP, false,
     "requestInProgress : { requestSeqNum 999, " kNSD ", delay 4500 }"},
    {27, "RAI", EmASN1PrepareRAI, true,
     "resourcesAvailableIndicate : { requestSeqNum 999, protocolIdentifier { 0 0 8 2250 0 4 }, " kNSD ", endpointIdentifier \"EP-1\", protocols { }, almostOutOfResources FALSE }"},
    {28, "RAC", EmASN1PrepareRAC, true,
     "resourcesAvailableConfirm : { requestSeqNum 999, protocolIdentifier { 0 0 8 2250 0 4 }, " kNSD " }"},
    {29, "IACK", EmASN1PrepareIACK, false,
     "infoRequestAck : { requestSeqNum 999, " kNSD " }"},
    {30, "INAK", EmASN1PrepareINAK, false,
     "infoRequestNak : { requestSeqNum 999, " kNSD ", nakReason notRegistered : NULL }"},
};

#undef kNSD
#undef kTA
#undef kET
#undef kCID

inline const plat::asn1::Type& RasType() { return *em_h225.pdus[EM_RasMessage_PDU]; }

// A value parsed from the text form, with the storage it points into.
struct Value {
  // 1 MiB for whatever the parsed value points to. ras is usable only while this Value lives.
  std::unique_ptr<plat::asn1::Arena> arena = std::make_unique<plat::asn1::Arena>(1 << 20);
  EmRasMessage ras{};
};

// ASSERT_EQ needs a function that returns void, so the value goes out through v. A failure prints
// the parser's error with the whole text, which shows the entry at fault.
inline void Parse(const char* text, Value* v) {
  plat::asn1::TextError error;
  ASSERT_EQ(plat::asn1::ParseValue(RasType(), text, &v->ras, v->arena.get(), &error), 0)
      << error.ToString() << "\n" << text;
}

// The sample, prepared with the sequence number unless prepare is null, as
// the RAS API builds it for sending.
inline void Prepared(const Sample& s, EmASN1PrepareFn prepare, uint32_t seq,
                     std::vector<uint8_t>* bytes) {
  // Set up on the first call and shared by every later one in the process. Both statics outlive
  // the lambda, so the returned pointer stays valid. The check is EXPECT_EQ because ASSERT_EQ
  // can't be used in a lambda that returns a value.
  static _EmASN1Context* asn1 = [] {
    EmASN1InitLibrary();
    static _EmASN1Context c{};
    EXPECT_EQ(EmASN1InitContext(&c, EM_ASN1_PDUTYPE_H225_RAS), 0u);
    return &c;
  }();
  // A new RAS context for each message, so none depends on those built before it. The tests look
  // for the caller's seq in the octets, hence the user sequence number option.
  _EmH225RASContext ras{};
  ASSERT_EQ(EmH225RASInitContext(&ras, EM_RAS_OPT_USER_SEQNUM), 0u);
  Value v;
  Parse(s.text, &v);
  // With null the text goes out as written, with number 999, version 4 and its optional component.
  // The tshark test uses that as its control frame.
  if (prepare != nullptr) {
    ASSERT_EQ(prepare(&v.ras, seq), 0u) << s.name;
  }
  // m points at v.ras instead of holding a copy, so v has to stay alive until the message is
  // built.
  _EmH225RASMsg m{&v.ras, 0};
  bytes->assign(4096, 0);
  // p and n are passed by address. p is a separate copy of the pointer, so the vector's own can't
  // change; n goes in as the capacity, 4096, and comes back as the message length.
  uint8_t* p = bytes->data();
  uint32_t n = static_cast<uint32_t>(bytes->size());
  ASSERT_EQ(EmH225RASBuildMessage(&ras, &m, asn1, &p, &n), 0u) << s.name;
  // Cuts off the unused zeros. Left in, they would follow the message into the capture and the hex
  // input, and the comparison with Erlang's octets would fail.
  bytes->resize(n);
}

}  // namespace ras_testing
