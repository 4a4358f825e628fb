#include "handset_app/PROT/spv/mea/mea_table.h"
#include "handset_app/ids/process_ids.h"

#include <cstring>

namespace {

// kAbsent: a process of the platform the handset descends from, which the
// kernel does not run.
constexpr uint8_t kSoundRecorder = PID_SR, kMmi = PID_MMI, kWapControl = PID_WCTR, kPhonebook = PID_SMPB,
                  kOrganiser = PID_SMO, kAbsent = PID_ATPCTM;
constexpr const char* kVCard = "text/x-vCard";

}  // namespace

const MeaApplication kMeaApplications[kMeaSlotCount] = {
    {nullptr, 0x0101, 1, {"AS"}, "/data/app/sr", kSoundRecorder},
    {nullptr, 0x0102, 1, {"SM"}, "/data/app/sm", kSoundRecorder},
    {nullptr, 0x0501, 1, {"SMS"}, "/data/app/s2", kMmi},
    {nullptr, 0x0701, 0, {}, "/data/app/wp", kWapControl},
    {kVCard, 0x1001, 1, {"VCF"}, "/data/app/sb", kPhonebook},
    {kVCard, 0x1101, 1, {"VCF"}, "/data/app/sb1", kPhonebook},
    {kVCard, 0x1201, 1, {"VCF"}, "/data/app/sb2", kPhonebook},
    {kVCard, 0x1301, 1, {"VCF"}, "/data/app/sb3", kPhonebook},
    {kVCard, 0x1401, 1, {"VCF"}, "/data/app/sb4", kPhonebook},
    {kVCard, 0x1501, 1, {"VCF"}, "/data/app/sb5", kPhonebook},
    {kVCard, 0x1601, 1, {"VCF"}, "/data/app/sb6", kPhonebook},
    {kVCard, 0x1701, 1, {"VCF"}, "/data/app/sb7", kPhonebook},
    {kVCard, 0x1801, 1, {"VCF"}, "/data/app/sb8", kPhonebook},
    {kVCard, 0x1901, 1, {"VCF"}, "/data/app/sb9", kPhonebook},
    {"text/x-vCalendar", 0x0A01, 1, {"VCS"}, "/data/app/so", kOrganiser},
    {nullptr, 0x0B01, 1, {"LOG"}, "/data/app/ir", kAbsent},
    {"text/plain", 0x0000, 1, {"TXT"}, nullptr, kMmi},
};

const char* mea_ApplicationPath(uint16_t application_id) {
  if (application_id == 0 || application_id > kMeaHighestApplicationId) return nullptr;
  for (const MeaApplication& a : kMeaApplications) {
    if (a.application_id == application_id && a.directory != nullptr) return a.directory;
  }
  return nullptr;
}

size_t mea_ContentTypeList(uint8_t* out, size_t capacity) {
  size_t need = 0;
  for (const MeaApplication& a : kMeaApplications) {
    if (a.directory != nullptr && a.content_type != nullptr) need += sizeof(uint16_t) + strlen(a.content_type) + 1;
  }
  if (out == nullptr || need > capacity) return need;
  size_t at = 0;
  for (const MeaApplication& a : kMeaApplications) {
    if (a.directory == nullptr || a.content_type == nullptr) continue;
    memcpy(out + at, &a.application_id, sizeof a.application_id);
    at += sizeof a.application_id;
    const size_t n = strlen(a.content_type) + 1;
    memcpy(out + at, a.content_type, n);
    at += n;
  }
  return need;
}
