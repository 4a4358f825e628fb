// The HTML repair state of the markup compiler (WML and HTML modes): the
// open markers of elements that close implicitly, and the steps that
// close them. Each implied close goes through the compiler's own start
// and end tag operations, which call back into this state.
#pragma once

#include <cstdint>

// The compiler operations an implied close or an inserted start uses.
class MarkupRepairSink {
 public:
  virtual ~MarkupRepairSink() = default;
  virtual void StagEnd() = 0;                     // closes an open start tag
  virtual void EndByToken(uint8_t token) = 0;     // end tag by token
  virtual void EndByName(const char* name) = 0;   // end tag by name (lower case)
  virtual void StartByName(const char* name) = 0; // start tag by name
};

// Element tokens the repair rules name.
inline constexpr uint8_t kMarkupTokenA = 0x1C;
inline constexpr uint8_t kMarkupTokenLi = 0x1A;
inline constexpr uint8_t kMarkupTokenTd = 0x1D;
inline constexpr uint8_t kMarkupTokenTr = 0x1E;
inline constexpr uint8_t kMarkupTokenTable = 0x1F;
inline constexpr uint8_t kMarkupTokenP = 0x20;
inline constexpr uint8_t kMarkupTokenOption = 0x35;
inline constexpr uint8_t kMarkupTokenBr = 0x26;
inline constexpr uint8_t kMarkupTokenImg = 0x2E;
inline constexpr uint8_t kMarkupTokenInput = 0x2F;
inline constexpr uint8_t kMarkupTokenMeta = 0x30;
inline constexpr uint8_t kMarkupTokenLink = 0x09;

class MarkupRepair {
 public:
  void Reset() { *this = MarkupRepair(); }

  // Before every tag: an open textarea, else an open title, is closed.
  void CloseTextareaOrTitle(MarkupRepairSink& sink);
  // Before every tag, text and reference in content: pending empty
  // elements are closed in their fixed order.
  void ClosePendingEmpties(MarkupRepairSink& sink);

  // A start tag by token at element position `position`: the two steps
  // above, then the token rules, then its marker.
  void StartToken(uint8_t token, uint16_t position, MarkupRepairSink& sink);
  // A start tag by lower-cased name: the two steps, the name rules, its markers.
  void StartName(const char* name, MarkupRepairSink& sink);
  // An end tag by token: its marker cleared, the two steps, the `th` rule.
  void EndToken(uint8_t token, MarkupRepairSink& sink);
  // An end tag by lower-cased name: its markers cleared, the two steps,
  // and `</title` closing a counted `ul`.
  void EndName(const char* name, MarkupRepairSink& sink);
  // `/>`: the pending empties, `option`, `title`, `textarea` and the
  // inside-item marker are cleared.
  void EmptyTagEnd();

  bool pOpen() const { return p_; }
  uint16_t pPosition() const { return pPos_; }
  bool tdOpen() const { return td_; }
  uint16_t tdPosition() const { return tdPos_; }
  bool liOpen() const { return li_; }
  bool thOpen() const { return th_; }
  bool trOpen() const { return tr_; }
  bool insideItem() const { return item_; }
  int listCount() const { return ol_ + ul_ + dir_ + menu_; }
  int ulCount() const { return ul_; }

 private:
  void CloseToken(uint8_t token, MarkupRepairSink& sink);
  void CloseName(const char* name, MarkupRepairSink& sink);

  bool a_ = false, li_ = false, td_ = false, tr_ = false, th_ = false, p_ = false, option_ = false;
  bool dd_ = false, dt_ = false, title_ = false, textarea_ = false, item_ = false;
  bool br_ = false, img_ = false, input_ = false, meta_ = false, link_ = false;
  bool area_ = false, base_ = false, hr_ = false, bgsound_ = false, param_ = false;
  uint16_t tdPos_ = 0, pPos_ = 0;
  int ol_ = 0, ul_ = 0, dir_ = 0, menu_ = 0;
};
