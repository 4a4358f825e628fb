// SPA's server inside: the request served with its step, the helpers its
// flows share and the handlers the state tables name.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "handset_app/PROT/spv/spa/spa.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/files/fss.h"
#include "handset_app/ids/process_ids.h"

namespace spa_proc {

constexpr uint8_t kPid = PID_SPA;
constexpr auto kResult = kRtkFromHandler;
constexpr uint16_t kNone = 0xFFFF;
constexpr const char* kTempSuffix = ".tmp";

enum Step : uint8_t {
  kStepNone,
  kStepPath,        // MEA path
  kStepOpenDir, kStepReadDir, kStepEntryStat, kStepCloseDir,
  kStepProbeOpen, kStepProbeClose,  // create: does the name exist
  kStepWriteOpen, kStepWrite, kStepWriteClose, kStepCommit,
  kStepStat, kStepReadOpen, kStepRead, kStepReadClose,
  kStepRemove, kStepRenameProbe, kStepRename, kStepDefaultProbe, kStepDefaultRename,
  kStepDirSize, kStepMemory,
};

struct Server {
  UpvOrigin origin;
  RtkMessage* held;  // the request served
  RtkMessageId op;
  uint16_t application = kNone;
  std::string path;
  uint16_t count = kNone;
  uint16_t req_application, req_index;
  uint8_t req_kind;
  uint8_t pending = kSpaErrNone;
  char name[kSpaPosixNameSize];
  char new_name[kSpaPosixNameSize];
  uint8_t generated[kSpaNameSize];
  uint16_t counter;
  uint16_t found;  // regular files passed by the search
  bool search_done;
  FssDirStream* dir;
  FssFile* file;
  FssStatResult* stat;
  uint8_t* buffer;
  bool own_buffer;
  uint32_t size;
  Step step;
  std::string target, temp;  // full paths
};
extern Server g;

void Trace(const char* name);
template <typename T>
T* New() {
  auto* m = static_cast<T*>(RtkGetMemory(sizeof(T)));
  if (m != nullptr) std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(T) - sizeof(RtkMessage));
  return m;
}
// To the sender of the request served.
void SendAnswer(RtkMessageId id, void* block);
// Lets the request served go.
void Release();
// Pieces of the held create or modify request.
const SpaPiece* Pieces(uint8_t* count);
// The error answer of the request served, then idle.
const RtkTransition* Fail(uint8_t error);
uint8_t FssError(uint32_t code);
// The request check: 255 when correct, else the error.
uint8_t TestRequest(uint16_t application, uint8_t kind, const uint8_t* name, uint16_t index);

// Steps: each sends one FSS or MEA request.
const RtkTransition* AskPath();
// After the directory is known: search or go on.
const RtkTransition* Continue();
const RtkTransition* CloseDir();
// A path block for FSS: a kernel block holding the text; released when
// its answer comes.
char* PathBlock(const std::string& path);
extern const char kModeRead[];
const RtkTransition* OpenForWrite(const std::string& target);
const RtkTransition* WriteNext();
const RtkTransition* RenameTo(const char* old_name, const char* new_name, Step step);
// The file-name request's generated name for the found file.
const RtkTransition* NextDefaultName();
// The request's own step once the directory is known (and searched when
// it names its file by index).
const RtkTransition* WithFile();
bool IsTemp(const char* name);

const RtkTransition* spa1_0DefaultCase(RtkReceived* r);
// Every request: check, hold, resolve the directory.
const RtkTransition* spa1_Request(RtkReceived* r);
// MEA's answers.
const RtkTransition* spa1_MeaAnswer(RtkReceived* r);
// FSS's answers: the request block comes back with its error and results.
const RtkTransition* spa1_FssAnswer(RtkReceived* r);

}  // namespace spa_proc
