/*
 * Gives ACC its view of the SIM file table and of services that other modules plug in. The file
 * calls check the index against the table size and go straight to the shared table. The other
 * calls load one atomic pointer to a set of functions and call through it, or return a fixed
 * default when the set or the function is absent, so they can be used before anything is
 * installed.
 */
#include "handset_app/PROT/spv/acc/acc_sim.h"

#include <atomic>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/access/sap_files.h"

namespace {

std::atomic<const AccSimLinks*> g_links{nullptr};

const AccSimLinks* Links() { return g_links.load(std::memory_order_acquire); }

}  // namespace

// Only the pointer is stored, so the structure must outlive its use. The release order pairs with
// the acquire in Links: a thread that sees the pointer also sees the fields filled in before it.
void acc_InstallSimLinks(const AccSimLinks* links) { g_links.store(links, std::memory_order_release); }

uint8_t acc_FileState(uint8_t index) {
  return index < kSimFileCount ? g_sap_FileTable[index].state.load(std::memory_order_relaxed) : 0;
}
void acc_SetFileState(uint8_t index, uint8_t state) {
  if (index < kSimFileCount) g_sap_FileTable[index].state.store(state, std::memory_order_relaxed);
}
uint8_t acc_FilePresence(uint8_t index) { return index < kSimFileCount ? sap_Presence(index) : 0; }
uint8_t acc_FileValidity(uint8_t index) { return index < kSimFileCount ? sap_Validity(index) : 0; }
uint8_t acc_FileAccess(uint8_t index) {
  // An index outside the table yields 0x44 here, while the other field readers yield 0.
  return index < kSimFileCount ? g_sap_FileTable[index].access.load(std::memory_order_relaxed) : 0x44;
}
uint8_t acc_RealCardInUse() { return g_sap_RealCardInUse.load(std::memory_order_relaxed); }
uint8_t acc_SmmReadingSpecial(uint8_t index) {
  // The pointer is loaded once, so the test and the call use the same set even if another is
  // installed in between.
  const AccSimLinks* l = Links();
  return l != nullptr && l->smm_reading_special != nullptr ? l->smm_reading_special(index) : 0;
}
uint8_t acc_SmmWritingSpecial(uint8_t index) {
  const AccSimLinks* l = Links();
  return l != nullptr && l->smm_writing_special != nullptr ? l->smm_writing_special(index) : 0;
}
int acc_SmmConversionAccess(uint8_t index) {
  const AccSimLinks* l = Links();
  // The default is -1 because 0 is a possible access byte.
  return l != nullptr && l->smm_conversion_access != nullptr ? l->smm_conversion_access(index) : -1;
}
uint8_t acc_SmmRecords(uint8_t index) {
  const AccSimLinks* l = Links();
  return l != nullptr && l->smm_records != nullptr ? l->smm_records(index) : 0;
}
uint8_t acc_SmmRecordLength(uint8_t index) {
  const AccSimLinks* l = Links();
  return l != nullptr && l->smm_record_length != nullptr ? l->smm_record_length(index) : 0;
}
uint8_t acc_SmmIndex(uint8_t index) {
  const AccSimLinks* l = Links();
  // Without a link a file maps to itself, which lets the refresh code see that there is no second
  // file to add.
  return l != nullptr && l->smm_index != nullptr ? l->smm_index(index) : index;
}
const uint8_t* acc_TerminalProfile() {
  const AccSimLinks* l = Links();
  return l != nullptr && l->terminal_profile != nullptr ? l->terminal_profile() : nullptr;
}
uint8_t acc_CheckMeFreeze() {
  const AccSimLinks* l = Links();
  return l != nullptr && l->check_me_freeze != nullptr ? l->check_me_freeze() : 0;
}
