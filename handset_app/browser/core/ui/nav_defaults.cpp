// The navigation's least show step: after each activation the root's page
// is shown as one full-screen window, with the task list of its card's
// `do` elements (entry 1 the accept task, then the others in order) and
// those of the deck's template.
#include <cstring>
#include <vector>

#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/wml/interaction.h"

namespace {

HZN32MID NewWords(const std::vector<uint32_t>& words) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(words.size() * sizeof(uint32_t)), 1);
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), words.data(), words.size() * sizeof(uint32_t));
  return mid;
}

std::vector<uint32_t> TaskList(HZN32MID deck, uint32_t card) {
  std::vector<uint32_t> list = {0, 0};
  WmlDeck d;
  if (deck == kNoMID || !d.Open(deck)) return list;
  WbxmlPos c = card != 0 && d.TagIs(card, "card") ? card : d.FirstCard();
  std::vector<WbxmlPos> dos;
  for (WbxmlPos child : d.Children(c)) {
    if (d.TagIs(child, "do")) dos.push_back(child);
  }
  WbxmlPos templ = d.Child(d.Root(), "template");
  for (WbxmlPos child : d.Children(templ)) {
    if (d.TagIs(child, "do")) dos.push_back(child);
  }
  for (WbxmlPos e : dos) {
    std::string type;
    d.Attribute(e, "type", &type);
    if (type == "accept" && list[1] == 0) {
      list[1] = e;
    } else if (list.size() < static_cast<size_t>(kSoftkeyEntries)) {
      list.push_back(e);
    }
  }
  return list;
}

}  // namespace

void UIShowRootPage(HZN32MID) {
  HZN32MID root = InteractionGetRoot();
  if (root == kNoMID || UIGetContext() == nullptr) return;
  const InteractionActivation& a = WI(root)->activation;
  HZN32MID deck = a.currentDocumentMID.get();
  uint32_t card = a.card;
  // Each activation is a new show: the page is laid out afresh.
  uint32_t show = a.activationId;
  if (deck == kNoMID) return;
  HZN32MID tasks = NewWords(TaskList(deck, card));
  HZN32MID descriptors = HZN32AllocMID(sizeof(UIWindowDescriptor), 1);
  if (descriptors == kNoMID) {
    HZN32MemDecUseCount(tasks);
    return;
  }
  auto* d = static_cast<UIWindowDescriptor*>(HZN32GetMIDData(descriptors));
  std::memset(d, 0, sizeof *d);
  d->content.set(root);
  d->type = kDescriptorPage;
  d->deck.set(deck);
  d->value = card;
  d->taskList.set(tasks);
  UIShowWindows(descriptors, 1, show);
  HZN32FreeMID(descriptors);
  HZN32MemDecUseCount(tasks);
}
