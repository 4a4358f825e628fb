// Display names of the user-interface languages.
#include <cstring>

#include "handset_app/charset/cnv.h"

namespace {

const char* const kLanguageRecords[] = {
    "Deutsch", "English", "Italiano", "Fran\303\247ais", "Espa\xC3\xB1ol", "Nederlands",
};

// Record of each language index: English, Italian, French, German, Spanish.
constexpr unsigned kRecordOfIndex[] = {1, 2, 3, 0, 4};

}  // namespace

const char* GetLanguageName(unsigned index, char* buffer) {
  if (index >= sizeof(kRecordOfIndex) / sizeof(kRecordOfIndex[0])) return nullptr;
  const char* name = kLanguageRecords[kRecordOfIndex[index]];
  if (buffer != nullptr) memcpy(buffer, name, strlen(name));
  return name;
}
