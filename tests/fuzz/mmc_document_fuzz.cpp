// libFuzzer target: management documents from arbitrary bytes, run against
// settings kept in memory; fetches are answered with the input's tail, and
// the status post completes, so that every reply is built and released.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "handset_app/browser/net/devmgmt/mmc.h"

namespace {

// One map serves all inputs, so each run clears it before its document arrives.
std::map<std::string, std::string>& Store() {
  static std::map<std::string, std::string> s;
  return s;
}
// Counts on across inputs and is raised before it is returned, so the first action handed out is
// 1.
uint32_t gLastAction = 0;
MmcRequest::Kind gLastKind = MmcRequest::kFetch;

void Install() {
  MmcNeighboursReset();
  // Three names go to the real MMC handlers whether `write` is set or not; the rest read or write
  // the map.
  gMmcNeighbours.ElementAccess = [](MMCElement* e, int write) -> int16_t {
    std::string name = e->object ? e->object->c_str() : "";
    if (name == "browser:display.confirm") return MMCShowMessage(e, 1);
    if (name == "browser:display.message") return MMCShowMessage(e, 0);
    if (name == "browser:psa.idletime") return MMCSetIdleTime(e);
    if (write) {
      // Once 64 names are held, a write still reports success but changes nothing, even for a name
      // already stored. A null value is kept as an empty string.
      if (Store().size() < 64) Store()[name] = e->value ? *e->value : std::string();
      return 0;
    }
    auto it = Store().find(name);
    if (it == Store().end()) return kStsMMCUnknownObject;
    e->value = it->second;
    return 0;
  };
  gMmcNeighbours.ObjectsCommit = []() -> int16_t { return 0; };
  gMmcNeighbours.ObjectsRevert = []() -> int16_t { return 0; };
  // Nothing is sent: the kind is remembered so that the answering loop can choose between a part
  // and a fetch.
  gMmcNeighbours.RequestSubmit = [](const MmcRequest& r) -> uint32_t {
    gLastKind = r.kind;
    return ++gLastAction;
  };
  gMmcNeighbours.ActionRetry = [](uint32_t, const char*, const char*) { return 0; };
  gMmcNeighbours.ShowMessage = [](const std::string&, int) { return 1; };
  gMmcNeighbours.TimerSet = [](uint32_t) -> uint32_t { return 3; };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Install();
  MMCContextClear();
  Store().clear();
  MmcDocument doc;
  doc.entity = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  doc.docFlags = kMmcDocTrusted;
  // An odd first byte selects XML, so 0x03 gives XML and 0x04 WBXML. Testing `size` first keeps an
  // empty input from reading data[0]; it becomes WBXML.
  doc.originalType = size && (data[0] & 1) ? "application/vnd.rireride.mmc-xml" : "application/vnd.rireride.mmc-wbxml";
  doc.type = 2;
  auto parts = std::make_shared<const std::vector<MmcPart>>(
      std::vector<MmcPart>{{"a", "text/plain", std::string(reinterpret_cast<const char*>(data), size / 2)}});
  MMCContext.pendingRequest = 9;
  MMCDocumentArrived(doc, parts);
  // Answer whatever the document waits for, a bounded number of times.
  for (int round = 0; round < 16 && MMCContext.document && !MMCContext.statusPost; ++round) {
    if (MMCContext.confirmPending) {
      // Rounds 0, 3, 6 and so on answer 0, the others 1, so one input can meet both answers.
      MMCConfirmAnswer(round % 3 != 0);
      MMCContinue();
      continue;
    }
    if (!MMCContext.awaitingData) {
      // With no question open and no data awaited, only a further step can make progress; a zero
      // result ends the loop.
      if (!MMCContinue()) break;
      continue;
    }
    uint32_t action = MMCContext.fetchAction;
    if (gLastKind == MmcRequest::kPart) {
      // Even rounds deliver the part with 200, odd rounds pass 404 with the same part.
      MMCPartFetched(action, round % 2 ? 404 : 200, &(*parts)[0]);
    } else {
      MMCFetchHeaders(action, 200, "text/plain");
      // The body is the first third of the input: 10 bytes give 3, and fewer than 3 give an empty
      // body.
      MMCFetchData(action, data, size / 3);
      MMCFetchEnd(action);
    }
  }
  if (MMCContext.statusPost) MMCStatusPostDone(MMCContext.statusPost, 200, nullptr, nullptr);
  // The context is reset while the callbacks installed above are still in place.
  MMCContextReset();
  MmcNeighboursReset();
  return 0;
}
