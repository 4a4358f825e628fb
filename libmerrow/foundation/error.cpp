/*
 * Packs severity, facility, sub code and code into one value, and keeps a process-wide list of
 * text tables that turns such a value back into a message. Registration and lookup build the same
 * two-byte key, facility then sub code, which CModule::Match compares during the list lookup.
 * RegisterErrors and GetErrorMessage hold g_registry_mu for the whole call, so DestroyErrorObject
 * cannot delete the registry under them. CreateErrorObject has to run first; until then both only
 * report failure.
 */
#include "libmerrow/foundation/error.h"

#include <mutex>

namespace {

std::mutex g_registry_mu;

constexpr unsigned long kSeverityError = 0x40000000UL;
constexpr unsigned long kSeverityMask = 0xC0000000UL;

// Each field is masked to its width before it is shifted, so a value that is too large loses its
// high bits instead of changing its neighbour. Error severity with facility 2, sub code 0 and code
// 2 gives 0x40000000 | 0x02000000 | 2 = 0x42000002.
unsigned long Construct(unsigned long severity, unsigned facility, unsigned sub_code,
                        unsigned code) {
  return severity | (static_cast<unsigned long>(facility & 0x3F) << 24) |
         (static_cast<unsigned long>(sub_code & 0xFF) << 16) | (code & 0xFFFF);
}

}  // namespace

CError* CError::TheErrorObject = nullptr;

// The text array is kept by pointer, so it must outlive the module.
CModule::CModule(const char* name, unsigned char facility, unsigned char sub_code,
                 const char** texts, int count)
    : mName(name), mFacility(facility), mSubCode(sub_code), mTexts(texts), mCount(count) {}

// Zero means a match, as in a compare function. The length is ignored, so a non-null key must have
// two readable bytes.
int CModule::Match(void* key, unsigned long) {
  const auto* k = static_cast<const unsigned char*>(key);
  return (k != nullptr && k[0] == mFacility && k[1] == mSubCode) ? 0 : 1;
}

const char* CModule::GetErrorString(int index) const {
  if (mTexts == nullptr || index < 0 || index >= mCount) return nullptr;
  return mTexts[index];
}

unsigned long CError::ConstructSuccess(unsigned facility, unsigned sub_code, unsigned code) {
  return Construct(0, facility, sub_code, code);
}

unsigned long CError::ConstructError(unsigned facility, unsigned sub_code, unsigned code) {
  return Construct(kSeverityError, facility, sub_code, code);
}

// Both severity bits must be clear. A value with bit 31 set is therefore neither a success nor an
// error.
bool CError::IsSuccess(unsigned long code) { return (code & kSeverityMask) == 0; }

bool CError::IsError(unsigned long code) { return (code & kSeverityMask) == kSeverityError; }

unsigned CError::ExtractFacilityCode(unsigned long code) { return (code >> 24) & 0x3F; }
unsigned CError::ExtractFacilitySubCode(unsigned long code) { return (code >> 16) & 0xFF; }
unsigned CError::ExtractErrorCode(unsigned long code) { return code & 0xFFFF; }

void CError::CreateErrorObject() {
  std::lock_guard<std::mutex> lk(g_registry_mu);
  if (TheErrorObject == nullptr) TheErrorObject = new CError;
}

void CError::DestroyErrorObject() {
  std::lock_guard<std::mutex> lk(g_registry_mu);
  delete TheErrorObject;
  TheErrorObject = nullptr;
}

// The list's modules belong to the registry: each is unlinked from the head, then freed.
CError::~CError() {
  while (mModules.GetListLength() > 0) delete static_cast<CModule*>(mModules.Delete(0));
}

int CError::RegisterModule(const char* name, unsigned facility, unsigned sub_code,
                           const char** texts, int count) {
  // Masked exactly as Construct does, so codes built from the same raw numbers find this module.
  unsigned char key[2] = {static_cast<unsigned char>(facility & 0x3F),
                          static_cast<unsigned char>(sub_code & 0xFF)};
  // The lookup and the insert together, so that two registrations of one
  // module cannot both succeed.
  std::lock_guard<std::mutex> lk(mRegisterMu);
  if (mModules.Lookup(key, 0) != nullptr) return -1;
  mModules.Insert(new CModule(name, key[0], key[1], texts, count), -1);
  return 0;
}

const char* CError::GetErrorString(unsigned long code) {
  unsigned char key[2] = {static_cast<unsigned char>(ExtractFacilityCode(code)),
                          static_cast<unsigned char>(ExtractFacilitySubCode(code))};
  auto* module = static_cast<CModule*>(mModules.Lookup(key, 0));
  // The low 16 bits are the index into the module's text table.
  return module ? module->GetErrorString(static_cast<int>(ExtractErrorCode(code))) : nullptr;
}

int RegisterErrors(const char* name, unsigned facility, unsigned sub_code, const char** texts,
                   int count) {
  std::lock_guard<std::mutex> lk(g_registry_mu);
  if (CError::TheErrorObject == nullptr) return -1;
  return CError::TheErrorObject->RegisterModule(name, facility, sub_code, texts, count);
}

const char* GetErrorMessage(unsigned long code) {
  std::lock_guard<std::mutex> lk(g_registry_mu);
  if (CError::TheErrorObject == nullptr) return nullptr;
  return CError::TheErrorObject->GetErrorString(code);
}
