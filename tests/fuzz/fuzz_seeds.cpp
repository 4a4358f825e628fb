/*
 * Builds encoded messages for PDU decoder fuzzing to start from. FuzzSeeds chooses by the address
 * of the control table and the PDU number, fills a sample structure and hands it to Add, which
 * encodes it through the same table entry. Values travel as untyped pointers, so each branch must
 * pair a PDU number with the structure that its table entry describes.
 */
#include "tests/fuzz/fuzz_seeds.h"

#include <cstring>

#include "libmerrow/h323/h225ext.h"
#include "tests/support/em_samples.h"

namespace {

using Seeds = std::vector<std::vector<uint8_t>>;

// A value the encoder refuses adds no seed and is not reported.
void Add(Seeds* seeds, const plat::asn1::ControlTable& table, int pdu, const void* value) {
  std::vector<uint8_t> out;
  if (plat::asn1::Encode(*table.pdus[pdu], value, &out) == plat::asn1::kOk)
    seeds->push_back(std::move(out));
}

Seeds H225ExtSeeds() {
  Seeds seeds;
  H225eNonStandardDataMessage login{};
  login.choice = H225eloginRequest_chosen;
  login.u.loginRequest.audioCapable = true;
  login.u.loginRequest.callSigProtocol.choice = H225eh323_chosen;
  std::strcpy(login.u.loginRequest.voicePathDest, "12#*");
  // An optional member needs its bit in bit_mask as well as its value.
  login.u.loginRequest.bit_mask = H225evoicePathDest_present;
  Add(&seeds, h225ext, H225E_NonStandardDataMessage_PDU, &login);

  H225eButtonInfo buttons[2] = {};
  buttons[0].buttonModule.choice = H225eprinModule_chosen;
  buttons[0].buttonIndex = 7;
  buttons[0].buttonType = 300;
  std::strcpy(buttons[0].buttonLabel, "Line 1");
  buttons[0].bit_mask = H225ebuttonLabel_present;
  // The second button has no label, so the seed holds the optional member both present and absent.
  buttons[1].buttonModule.choice = H225eprinModule_chosen;
  buttons[1].buttonIndex = 8;
  H225eNonStandardDataMessage accepted{};
  accepted.choice = H225eloginAccepted_chosen;
  std::strcpy(accepted.u.loginAccepted.locationName, "Lab");
  // The list refers to the local array by pointer, so buttons must live until Add has encoded the
  // message.
  accepted.u.loginAccepted.buttonInfo = {2, buttons};
  accepted.u.loginAccepted.bit_mask = H225elocationName_present | H225ebuttonInfo_present;
  Add(&seeds, h225ext, H225E_NonStandardDataMessage_PDU, &accepted);
  return seeds;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds(const plat::asn1::ControlTable& table, int pdu) {
  Seeds seeds;
  // This table gets the same two messages whatever pdu is, and without the single zero octet added
  // below.
  if (&table == &h225ext) return H225ExtSeeds();
  if (&table == &em_h225 && pdu == EM_RasMessage_PDU) {
    samples::Grq grq;
    Add(&seeds, table, pdu, &grq.ras);
  } else if (&table == &em_h225 && pdu == EM_ClearToken_PDU) {
    samples::Token token;
    Add(&seeds, table, pdu, &token.token);
  } else if (&table == &em_h225 && pdu == EM_H235Key_PDU) {
    samples::MediaKey key;
    Add(&seeds, table, pdu, &key.h235Key);
  } else if (&table == &em_h225 && pdu == EM_KeySyncMaterial_PDU) {
    samples::KeySync sync;
    Add(&seeds, table, pdu, &sync.material);
  } else if (&table == &em_h225 && pdu == EM_H323_UserInformation_PDU) {
    samples::ReleaseComplete release;
    Add(&seeds, table, pdu, &release.uuie);
  } else if (&table == &em_h245 && pdu == EM_OpenLogicalChannel_PDU) {
    samples::FastStart fs;
    Add(&seeds, table, pdu, &fs.forward);
    Add(&seeds, table, pdu, &fs.reverse);
  } else if (&table == &em_h245 && pdu == EM_MultimediaSystemControlMessage_PDU) {
    samples::FastStart fs;
    EmMultimediaSystemControlMessage m{};
    m.choice = EmMultimediaSystemControlMessage_request_chosen;
    m.u.request.choice = EmopenLogicalChannel_chosen;
    m.u.request.u.openLogicalChannel = fs.reverse;
    Add(&seeds, table, pdu, &m);
  }
  // Keeps the list from being empty for a table and PDU that have no sample above.
  seeds.push_back({0x00});
  return seeds;
}
