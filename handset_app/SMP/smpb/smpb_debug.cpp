/*
 * Builds a contact from two typed strings and posts it to the phonebook server as a save request,
 * so the shell never touches the phonebook table itself when saving. The record is made by the
 * contacts.txt importer from a short text in that file's format. Export and import send no
 * message: they call the file functions directly and print the result.
 */
#include "handset_app/SMP/smpb/smpb_debug.h"

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/SMP/smc/smc_process.h"
#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/console/console.h"
#include "handset_app/ids/process_ids.h"

bool smb_MakeContact(const char* name, const char* number, SmartRecord* record) {
  if (name == nullptr || number == nullptr || *name == '\0' || *number == '\0') return false;
  // A line break inside either string would end its line early and let the rest be read as another
  // line of the contact. A number of exactly kSmbNumberChars characters is still accepted.
  if (std::strlen(number) > kSmbNumberChars || std::strpbrk(name, "\r\n") != nullptr ||
      std::strpbrk(number, "\r\n\x1f") != nullptr)
    return false;
  // One contact's lines as contacts.txt holds them: the number takes slot 0.
  const std::string text =
      std::string("ABKNAME000=") + name + "\r\nABKTYPE000=2\r\nABKNUMBER000=" + number + "\r\n";
  return smb0_ImportContactLines(text.data(), text.size(), record, kSmbNone);
}

bool smb_SendDebugSave(const char* name, const char* number) {
  SmartRecord record;
  if (!smb_MakeContact(name, number, &record)) return false;
  auto* q = smc_NewMessage<SmbSaveReq>();
  if (q == nullptr) return false;
  q->mask = kSmbMaskContacts;
  q->position = 0;
  q->mode = kSmbModeByPosition;
  q->record = record;
  if (Rtk05_2SendMsgToProcess(RtkAddress(1, PID_SMPB), RtkAddress(0, PID_SMPB), MAPI_SMPB_SAVE_REQ, q) != RtkOk) {
    // No task hosts the server yet: the block is still ours.
    RtkReleaseMemory(q);
    return false;
  }
  // The request is only queued at this point; whether the contact was stored is known later, from
  // the server's answer.
  return true;
}

namespace {

void CmdSave(const std::vector<std::string>& args) {
  if (args.size() != 2 || !smb_SendDebugSave(args[0].c_str(), args[1].c_str()))
    console::Say("usage: pbsave NAME NUMBER (the phonebook server must be running)\n");
}
void CmdExport(const std::vector<std::string>&) {
  console::Say(smb0_BackupContactsToFile() == 0 ? "pbexport: written\n" : "pbexport: failed\n");
}
void CmdImport(const std::vector<std::string>&) {
  console::Say(smb0_RestoreContactsFromFile() == 0 ? "pbimport: read\n" : "pbimport: failed\n");
}

}  // namespace

void smb_AddConsoleCommands() {
  static const ConsoleCommand kCommands[] = {
      CONSOLE_COMMAND("pbsave", CmdSave, 2),
      CONSOLE_COMMAND("pbexport", CmdExport, 0),
      CONSOLE_COMMAND("pbimport", CmdImport, 0),
  };
  console_AddCommands(kCommands, sizeof kCommands / sizeof kCommands[0]);
}
