/*
 * Moves values between a page's controls and its variable lists, and keeps a page's state for a
 * return to it. A store or a collection walks the display list and hands each control to Dispatch,
 * which picks the rule by drawable type and writes through FormSetValue, FormAddToList or
 * FormRemoveFromList. Controls outside a form use the page variables; those inside one use the
 * form variables, under names scoped by the form. In the other direction, FormOptionState and
 * FormInputInitialValue choose what a control starts with, trying variables before markup. The
 * PageObject functions collect the values into a use-counted record together with the focus,
 * scroll place, images and plug-in states.
 */
#include "handset_app/browser/layout/form_values.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/disp_keys.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_util.h"
#include "handset_app/browser/layout/list_select.h"

namespace {

constexpr uint32_t kKindsGrowth = 10;
constexpr uint32_t kFieldsGrowth = 5;
constexpr int kInitialValueChars = 1024;

void Assert(int line, const char* expression) {
  BrowserAssertFailed(kModuleFormValues, static_cast<uint16_t>(line), expression);
}

// Both the scoped names and the scope removal in DispListResetForm go through this narrowing, so a
// reset removes the same scope that the names were made with.
uint16_t Scope(WbxmlPos form) { return static_cast<uint16_t>(form); }

// Form 0 means no form and leaves the name as it is. The text is copied out before the scoped
// handle is freed.
std::string Scoped(const char* name, WbxmlPos form) {
  if (form == 0) return name;
  HZN32MID scoped = VarListScopedName(Scope(form), name);
  std::string out = static_cast<const char*>(HZN32GetMIDData(scoped));
  HZN32FreeMID(scoped);
  return out;
}

// The variable's value; null when it does not exist.
const char* Lookup(HZN32MID list, const char* name, WbxmlPos form) {
  // The result is handed on as VarListLookup gives it, without a copy, so callers build any new
  // value from it before they call Set on the same list.
  if (list == kNoMID) return nullptr;
  return VarListLookup(list, Scoped(name, form).c_str());
}

// Setting may give back another list handle, which is why the callers pass the address of theirs.
// Without a list the value is dropped silently.
void Set(HZN32MID* list, const char* name, WbxmlPos form, const char* value) {
  if (list == nullptr || *list == kNoMID) return;
  *list = VarListSetValue(*list, Scoped(name, form).c_str(), value);
}

HZN32MID* VariablesFor(const FormTarget& t) { return t.form != 0 ? t.formVariables : t.pageVariables; }

// A control's submitted value text (ListItemValue); exists = false when
// it has none.
std::string ItemValue(HZN32MID d, int valueFlag, int numberFlag, bool* exists) {
  HZN32MID text = ListItemValue(d, valueFlag, numberFlag);
  // Tells a missing value from an empty one: a check box with no value submits "on", while one
  // with an empty value submits an empty text.
  if (exists != nullptr) *exists = text != kNoMID;
  std::string out = HandleText(text);
  if (text != kNoMID) HZN32FreeMID(text);
  return out;
}

// Splits a ";" list and tests an exact entry.
bool HasEntry(const char* list, const std::string& value) {
  if (list == nullptr) return false;
  const std::string text = list;
  size_t at = 0;
  // The bound includes the end of the text, so an empty list counts as one empty entry and "a;" as
  // "a" and an empty one. Whole entries are compared: "10;2" does not contain "1".
  while (at <= text.size()) {
    const size_t end = std::min(text.find(';', at), text.size());
    if (text.compare(at, end - at, value) == 0) return true;
    at = end + 1;
  }
  return false;
}

// The state of one pass over a list. standOn is the index of the item in focus, or -1 when a value
// is only being stored, so that no button or single choice counts as chosen.
struct Walk {
  int standOn;
  HZN32MID* target;  // a collection's target, or null
  WbxmlPos select;   // the select whose option list is walked, or 0
};

// The list-item rule: the item's value under the select's `name`, its
// option number under its `iname`.
void DispatchItem(HZN32MID d, int index, const Walk& walk, const FormTarget& target) {
  const ButtonData* b = GetButtonData(d);
  const uint32_t kind = b->markerKind;
  if (kind != kSelectDefault && kind != kSelectMultiple && kind != kSelectPopup && kind != kSelectRadio &&
      kind != kSelectAlpha) {
    return;
  }
  // DispatchSelect passes the select along with its options; an item standing directly in the
  // page's list has to look its own up.
  const WbxmlPos select = walk.select != 0 ? walk.select : layout_Neighbours().ListItemSelect(d);
  if (select == 0) return;
  bool named = false, inamed = false;
  const std::string name = ElementAttributeText(select, "name", &named);
  const std::string iname = ElementAttributeText(select, "iname", &inamed);
  const std::string value = ItemValue(d, 1, 0, nullptr);
  const std::string number = ItemValue(d, 0, 1, nullptr);
  // The option number goes into the variables only. With the field and kind lists removed from
  // this copy, an option adds one posted field, for `name`, and none for `iname`.
  FormTarget quiet = target;
  quiet.fields = quiet.kinds = nullptr;
  if (kind == kSelectMultiple) {
    if (b->checked) {
      if (named) FormAddToList(value.c_str(), name.c_str(), target);
      if (inamed) FormAddToList(number.c_str(), iname.c_str(), quiet);
    } else if (walk.target != nullptr) {
      // In a walk from DispatchSelect the cleared list is the destination, not the fresh one being
      // filled, so the entries of options already checked are kept.
      if (named) FormClearVariable(name.c_str(), walk.target, target.form);
      if (inamed) FormClearVariable(iname.c_str(), walk.target, target.form);
    }
    return;
  }
  // A radio option goes by its check mark; the remaining single-choice kinds go by the position of
  // the focus, so a pass with standOn -1 stores nothing for them.
  if (kind == kSelectRadio ? !b->checked : index != walk.standOn) return;
  if (named) FormSetValue(value.c_str(), name.c_str(), target, 0);
  if (inamed) FormSetValue(number.c_str(), iname.c_str(), quiet, 0);
}

// A select's value is made afresh from its option list: the options are
// walked into a new list (standing on the focused option), the select's
// variables in the destination are cleared and the new values merged in,
// so a multiple choice holds its checked options in document order.
void DispatchSelect(HZN32MID d, const FormTarget& target) {
  ListSelect* s = ListSelectOf(d);
  if (s == nullptr) return;
  HZN32MID* dest = VariablesFor(target);
  HZN32MID fresh = VarListNew();
  FormTarget inner = target;
  // Both pointers lead to the fresh list, so the values land there whichever one the form selects.
  // The form itself stays in the target, so names are still scoped, and the field and kind lists
  // stay too, so the options are posted.
  inner.pageVariables = inner.formVariables = &fresh;
  const DisplayList* options = &s->options;
  const Walk items{options->focus, dest, s->element};
  for (int i = 0; i < options->m_numElems; ++i) {
    HZN32MID item = DispListItemAt(options, i);
    const DrawableHeader* ih = DrawableAt(item);
    if (ih == nullptr || ih->m_type != kTypeListItem || (ih->m_flags & kDrawDisabled) != 0) continue;
    DispatchItem(item, i, items, inner);
  }
  // Clearing comes before the merge: when no option is chosen the fresh list lacks the name, and
  // the earlier choice would otherwise stay in the destination.
  if (dest != nullptr && *dest != kNoMID) {
    for (const char* attribute : {"name", "iname"}) {
      bool has = false;
      const std::string name = ElementAttributeText(s->element, attribute, &has);
      if (has) FormClearVariable(name.c_str(), dest, target.form);
    }
    *dest = VarListMerge(*dest, fresh);
  }
  HZN32FreeMID(fresh);
}

void Dispatch(DisplayList* dl, int index, const Walk& walk, const FormTarget& t, WbxmlPos form) {
  HZN32MID d = DispListItemAt(dl, index);
  const DrawableHeader* h = DrawableAt(d);
  if (h == nullptr || (h->m_flags & kDrawDisabled) != 0) return;
  const WbxmlPos own = DrawableForm(d);
  // A form of 0 lets every control through. The target then takes the control's own form, so one
  // walk can serve controls of several forms and of none.
  if (form != 0 && own != form) return;
  FormTarget target = t;
  target.form = own;
  // List items and selects are handled before the name test because their names are read from the
  // select element, not from the drawable's own attributes here.
  if (h->m_type == kTypeListItem) {
    DispatchItem(d, index, walk, target);
    return;
  }
  if (h->m_type == kTypeListSelect) {
    DispatchSelect(d, target);
    return;
  }
  bool named = false;
  const std::string name = ElementAttributeText(h->m_element, "name", &named);
  if (!named) return;
  switch (h->m_type) {
    case kTypeInput: {
      const InputData* in = GetInputData(d);
      HZN32MID text = in != nullptr ? EntryGetFormattedText(in->entry.get(), 0) : kNoMID;
      std::string value = HandleText(text);
      if (text != kNoMID) HZN32FreeMID(text);
      if (in != nullptr && (in->editFlags & kInputHttpsAsProxy) != 0 && value.size() >= 7 &&
          strncasecmp(value.c_str(), " https:", 7) == 0) {
        value.replace(0, 7, "proxys:");
      }
      FormSetValue(value.c_str(), name.c_str(), target, in != nullptr && (in->editFlags & kInputFileData) != 0);
      break;
    }
    case kTypeButton: case kTypeSubmit: case kTypeLabelledButton:
      // Only the button in focus gives its value, so of two named submit buttons just the one
      // pressed is sent. A button without a value attribute sends nothing.
      if (index == walk.standOn) {
        bool has = false;
        const std::string value = ElementAttributeText(h->m_element, "value", &has);
        if (has) FormSetValue(value.c_str(), name.c_str(), target, 0);
      }
      break;
    case kTypeCheckBox: {
      bool has = false;
      std::string value = ItemValue(d, 1, 0, &has);
      // Boxes may share a name, so each adds or removes its own entry instead of setting the
      // variable: with "a" stored, checking "b" gives "a;b".
      if (DrawableCheckedState(d)) {
        if (!has) value = "on";
        FormAddToList(value.c_str(), name.c_str(), target);
      } else {
        if (!has) value = "on";
        // The target is rebuilt without the field and kind lists, since an unchecked box posts no
        // field.
        FormRemoveFromList(value.c_str(), name.c_str(), FormTarget{target.pageVariables, target.formVariables,
                                                                    nullptr, nullptr, target.form});
        if (walk.target != nullptr) FormClearVariable(name.c_str(), walk.target, target.form);
      }
      break;
    }
    case kTypeInputHidden: {
      const HiddenData* hd = GetHiddenData(d);
      std::string value;
      // A hidden input with its own text handle submits that text; the markup's value attribute
      // counts only while no handle is set.
      if (hd != nullptr && hd->word != 0) {
        value = HandleText(KitMID{hd->word}.get());
      } else {
        value = ElementAttributeText(h->m_element, "value", nullptr);
      }
      FormSetValue(value.c_str(), name.c_str(), target, 0);
      break;
    }
    case kTypeRadio:
      // An unchecked button leaves the variable alone. Clearing it here would wipe the value of
      // the checked button of the same group whenever that one comes earlier in the list.
      if (DrawableCheckedState(d)) {
        const std::string value = ItemValue(d, 1, 0, nullptr);
        FormSetValue(value.c_str(), name.c_str(), target, 0);
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Extends the posted text, such as "a=1" to "a=1&b=2", and adds one letter to the kinds text: 'f'
// for file data, 'n' for anything else. Either list may be missing and is then skipped.
void FormAppendField(const char* name, const char* value, HZN32MID* fields, HZN32MID* kinds, int file) {
  if (fields != nullptr && *fields != kNoMID && name != nullptr) {
    MemBuffer buffer;
    MemBufferInit(&buffer, kFieldsGrowth);
    // The buffer takes over the existing handle, and its length is found from the text, bounded by
    // the handle's size. Growing may change the handle, so it is written back at the end.
    buffer.mid = *fields;
    buffer.capacity = HZN32GetMIDSize(*fields);
    buffer.length = static_cast<uint32_t>(strnlen(static_cast<const char*>(HZN32GetMIDData(*fields)), buffer.capacity));
    // The separator is added only when a field is already there, so the text never starts with
    // "&".
    bool ok = buffer.length == 0 || MemBufferAppend(&buffer, "&", 1);
    ok = ok && MemBufferAppendEscaped(&buffer, name) && MemBufferAppend(&buffer, "=", 1);
    // A null value still leaves "name=" in the text.
    if (ok && value != nullptr) ok = MemBufferAppendEscaped(&buffer, value);
    // Room for the terminator is asked for separately and not counted in the length, so the next
    // append finds the end of the text and writes over it.
    if (MemBufferMakeRoom(&buffer, 1)) static_cast<char*>(HZN32GetMIDData(buffer.mid))[buffer.length] = '\0';
    *fields = buffer.mid;
  }
  if (kinds != nullptr && *kinds != kNoMID) {
    const uint32_t size = HZN32GetMIDSize(*kinds);
    const int32_t n = static_cast<int32_t>(strnlen(static_cast<const char*>(HZN32GetMIDData(*kinds)), size));
    // The new letter and the terminator need n + 2 bytes. With "nn" in a handle of 3 bytes, n is 2
    // and 3 >= 3 holds, so the handle grows to 13. If growing fails, the old text stays as it was.
    if (static_cast<uint32_t>(n) + 1 >= size && HZN32ResizeMID(*kinds, static_cast<uint32_t>(n) + 1 + kKindsGrowth, 0) != 0) {
      return;
    }
    if (n < 0) Assert(__LINE__, "datasize>=0");
    if (n + 1 >= static_cast<int32_t>(HZN32GetMIDSize(*kinds))) {
      Assert(__LINE__, "datasize<(int)GetMIDSize(*fileMID)");
      return;
    }
    char* k = static_cast<char*>(HZN32GetMIDData(*kinds));
    k[n] = file ? 'f' : 'n';
    k[n + 1] = '\0';
  }
}

// Replaces the whole variable, storing a null value as an empty text. The field is appended
// whether or not there is a list to store the variable in.
void FormSetValue(const char* value, const char* name, const FormTarget& t, int file) {
  if (name != nullptr) Set(VariablesFor(t), name, t.form, value != nullptr ? value : "");
  FormAppendField(name, value, t.fields, t.kinds, file);
}

int FormListContains(const char* list, const char* value) {
  return value != nullptr && HasEntry(list, value) ? 1 : 0;
}

void FormAddToList(const char* value, const char* name, const FormTarget& t) {
  HZN32MID* vars = VariablesFor(t);
  if (vars != nullptr && name != nullptr && value != nullptr) {
    const char* old = Lookup(*vars, name, t.form);
    // An empty variable counts as having no entries; joining to it would give ";b" instead of "b".
    if (old == nullptr || *old == '\0') {
      Set(vars, name, t.form, value);
    } else if (!FormListContains(old, value)) {
      // The joined text is complete before Set runs, because `old` comes from the list that Set
      // changes.
      const std::string joined = std::string(old) + ";" + value;
      Set(vars, name, t.form, joined.c_str());
    }
  }
  // The field is appended even when the variable already held the value, so two checked boxes with
  // equal values are both posted though the variable lists the value once.
  FormAppendField(name, value, t.fields, t.kinds, 0);
}

// Takes out one entry and its separator. It appends no field, whatever the target's field lists
// are.
void FormRemoveFromList(const char* value, const char* name, const FormTarget& t) {
  HZN32MID* vars = VariablesFor(t);
  if (vars == nullptr || name == nullptr || value == nullptr) return;
  const char* old = Lookup(*vars, name, t.form);
  if (old == nullptr) {
    // Removing from a missing variable creates it empty, so afterwards the name exists and a later
    // lookup gives an empty text rather than null.
    Set(vars, name, t.form, "");
    return;
  }
  std::string text = old;
  // The first entry equal to the value, not a text that holds it.
  const std::string wanted = value;
  size_t at = 0;
  for (;;) {
    const size_t end = std::min(text.find(';', at), text.size());
    if (text.compare(at, end - at, wanted) == 0) break;
    if (end == text.size()) return;
    at = end + 1;
  }
  // One separator goes with the entry, the one before it if there is one. Removing "b" from
  // "a;b;c" erases ";b" and leaves "a;c"; removing "a" erases "a;" and leaves "b;c"; a sole entry
  // leaves an empty text.
  size_t from = at, to = at + wanted.size();
  if (from > 0 && text[from - 1] == ';') {
    --from;
  } else if (to < text.size() && text[to] == ';') {
    ++to;
  }
  text.erase(from, to - from);
  Set(vars, name, t.form, text.c_str());
}

// Empties an existing variable but does not create a missing one, unlike FormRemoveFromList.
void FormClearVariable(const char* name, HZN32MID* variables, WbxmlPos form) {
  if (variables == nullptr || *variables == kNoMID || name == nullptr) return;
  if (Lookup(*variables, name, form) != nullptr) Set(variables, name, form, "");
}

// Gives one letter per option, 't' for chosen and 'f' for not. The sources are tried from
// strongest to weakest: the `iname` variable, `ivalue`, the `name` variable, `value`, then the
// options' own attributes. A single choice ends at the first match; a multiple choice goes on and
// adds the matches of later sources.
std::vector<char> FormOptionState(const std::vector<FormOption>& options, const FormSelectSources& s, int multiple,
                                  int useDefaults) {
  std::vector<char> state(options.size(), 'f');
  bool any = false;
  auto markNumbers = [&](const char* list) {
    for (size_t i = 0; i < options.size(); ++i) {
      // Option numbers start at 1. A single choice takes the first option in document order whose
      // number is listed, not the first number: "3;1" chooses option 1.
      if (HasEntry(list, std::to_string(i + 1))) {
        state[i] = 't';
        any = true;
        if (!multiple) return true;
      }
    }
    return false;
  };
  auto markValues = [&](const char* list) {
    for (size_t i = 0; i < options.size(); ++i) {
      if (options[i].value != nullptr && HasEntry(list, options[i].value)) {
        state[i] = 't';
        any = true;
        if (!multiple) return true;
      }
    }
    return false;
  };
  if (s.inameValue != nullptr && markNumbers(s.inameValue)) return state;
  if (useDefaults && s.ivalue != nullptr) {
    // An `ivalue` of "0" means no default: the search stops here, so even the first-option
    // fallback at the end is not reached.
    if (std::strcmp(s.ivalue, "0") == 0) return state;
    if (markNumbers(s.ivalue)) return state;
  }
  if (s.nameValue != nullptr && markValues(s.nameValue)) return state;
  if (useDefaults && s.value != nullptr && markValues(s.value)) return state;
  if (useDefaults || !s.hasName) {
    for (size_t i = 0; i < options.size(); ++i) {
      if ((options[i].checked || options[i].selected) && !options[i].disabled) {
        state[i] = 't';
        any = true;
        if (!multiple) return state;
      }
    }
  }
  // A multiple choice may stay empty. A single choice without a match falls to its first usable
  // option, and stays empty if there is none.
  if (multiple || any) return state;
  for (size_t i = 0; i < options.size(); ++i) {
    // Here the mere presence of a disabled attribute rules an option out, while the attribute step
    // above asks for the value "disabled".
    if (!options[i].hasDisabledAttribute && !options[i].groupDisabled) {
      state[i] = 't';
      break;
    }
  }
  return state;
}

std::vector<char> FormSelectOptionState(const DisplayList* dl, WbxmlPos select, const std::vector<WbxmlPos>& options,
                                        int multiple, WbxmlPos form) {
  // A switch attribute counts only when its value is its own name, as in checked="checked";
  // `present` reports separately that the attribute exists.
  auto is = [](WbxmlPos element, const char* name, const char* value, bool* present) {
    bool has = false;
    const std::string text = ElementAttributeText(element, name, &has);
    if (present != nullptr) *present = has;
    return has && text == value;
  };
  // The records point into these strings, so the vector gets its full size first and is not
  // resized while the pointers are in use.
  std::vector<std::string> values(options.size());
  std::vector<FormOption> records(options.size());
  for (size_t i = 0; i < options.size(); ++i) {
    bool hasValue = false, hasDisabled = false;
    values[i] = ElementAttributeText(options[i], "value", &hasValue);
    records[i].value = hasValue ? values[i].c_str() : nullptr;
    records[i].checked = is(options[i], "checked", "checked", nullptr) ? 1 : 0;
    records[i].selected = is(options[i], "selected", "selected", nullptr) ? 1 : 0;
    records[i].disabled = is(options[i], "disabled", "disabled", &hasDisabled) ? 1 : 0;
    records[i].hasDisabledAttribute = hasDisabled ? 1 : 0;
  }
  // Without a display list there are no variables; the lookups then give null and the choice rests
  // on the markup alone.
  const HZN32MID vars = dl == nullptr ? kNoMID : form != 0 ? dl->formVariables.get() : dl->pageVariables.get();
  bool named = false, inamed = false, hasValue = false, hasIvalue = false;
  const std::string name = ElementAttributeText(select, "name", &named);
  const std::string iname = ElementAttributeText(select, "iname", &inamed);
  const std::string value = ElementAttributeText(select, "value", &hasValue);
  const std::string ivalue = ElementAttributeText(select, "ivalue", &hasIvalue);
  FormSelectSources sources{};
  sources.inameValue = inamed ? Lookup(vars, iname.c_str(), form) : nullptr;
  sources.ivalue = hasIvalue ? ivalue.c_str() : nullptr;
  sources.nameValue = named ? Lookup(vars, name.c_str(), form) : nullptr;
  sources.value = hasValue ? value.c_str() : nullptr;
  sources.hasName = named || inamed ? 1 : 0;
  return FormOptionState(records, sources, multiple, 1);
}

// Returns 1 only when a text input has a text to start with, stored in *text. For list items,
// check boxes and radio buttons the answer is in *checked and the return value is 0.
int FormInputInitialValue(HZN32MID drawable, HZN32MID pageVariables, HZN32MID formVariables, int* checked,
                          const std::vector<char>* optionState, int noFallback, int useDefaults, std::string* text) {
  const DrawableHeader* h = DrawableAt(drawable);
  if (h == nullptr) return 0;
  const WbxmlPos form = DrawableForm(drawable);
  HZN32MID vars = form != 0 ? formVariables : pageVariables;
  bool named = false;
  const std::string name = ElementAttributeText(h->m_element, "name", &named);
  if (h->m_type == kTypeListItem) {
    // The counter is the option's number from 1, so option 3 reads optionState[2]. A number
    // outside the vector, or no vector, means unchecked.
    const int number = GetButtonData(drawable)->counter;
    if (checked != nullptr) {
      *checked = optionState != nullptr && number >= 1 && static_cast<size_t>(number) <= optionState->size() &&
                         (*optionState)[static_cast<size_t>(number - 1)] == 't'
                     ? 1
                     : 0;
    }
    return 0;
  }
  if (h->m_type == kTypeCheckBox || h->m_type == kTypeRadio) {
    bool has = false;
    std::string value = ItemValue(drawable, 1, 0, &has);
    if (!has && h->m_type == kTypeCheckBox && named) value = "on";
    const char* current = named ? Lookup(vars, name.c_str(), form) : nullptr;
    int on = current != nullptr && FormListContains(current, value.c_str()) ? 1 : 0;
    // For a radio button an existing variable outranks the markup; otherwise the button marked as
    // default would come up checked along with the one the variable names.
    if (useDefaults && !(h->m_type == kTypeRadio && current != nullptr)) {
      bool attr = false;
      ElementAttributeText(h->m_element, "checked", &attr);
      bool selected = false;
      ElementAttributeText(h->m_element, "selected", &selected);
      if (attr || selected) on = 1;
    }
    if (checked != nullptr) *checked = on;
    return 0;
  }
  if (h->m_type != kTypeInput) return 0;
  // Possible texts in order of preference: the variable, the value attribute, then a textarea's
  // content. The first one the entry accepts is used.
  std::vector<std::string> candidates;
  const char* current = named ? Lookup(vars, name.c_str(), form) : nullptr;
  if (current != nullptr) candidates.emplace_back(current);
  if (!noFallback && (!named || useDefaults || (h->m_flags & kDrawDisabled) != 0)) {
    bool has = false;
    const std::string value = ElementAttributeText(h->m_element, "value", &has);
    if (has) {
      std::string normal;
      // Runs of white space become one space and the ends are trimmed, so "  a \n b " gives "a b".
      // This applies to the attribute only; a variable's text and a textarea's content keep their
      // spacing.
      for (char c : value) {
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (space && (normal.empty() || normal.back() == ' ')) continue;
        normal.push_back(space ? ' ' : c);
      }
      while (!normal.empty() && normal.back() == ' ') normal.pop_back();
      candidates.push_back(normal);
    }
    if (layout_Neighbours().ElementIsTextarea(h->m_element)) {
      HZN32MID content = layout_Neighbours().ElementText(h->m_element, 1);
      if (content != kNoMID) {
        candidates.push_back(HandleText(content));
        HZN32FreeMID(content);
      }
    }
  }
  const InputData* in = GetInputData(drawable);
  HZN32MID entry = in != nullptr ? in->entry.get() : kNoMID;
  for (std::string& c : candidates) {
    size_t bytes = 0;
    // The limit counts characters, not bytes, so a multi-byte character is not split by it. A
    // reported length of 0 counts as one byte, which keeps the loop moving.
    for (int chars = 0; chars < kInitialValueChars && bytes < c.size(); ++chars) {
      const uint16_t step = browser_DevOps().DevITextCharLen(c.c_str() + bytes);
      bytes += step != 0 ? step : 1;
    }
    // The last character's reported length may run past the end of the text, hence the smaller of
    // the two; resize would otherwise pad the text.
    c.resize(std::min(bytes, c.size()));
    // A text the entry refuses gives way to the next candidate. Without an entry there is no check
    // and the first candidate is taken.
    if (entry != kNoMID && !EntryValidateText(entry, c.c_str())) continue;
    if (text != nullptr) *text = c;
    return 1;
  }
  return 0;
}

void DispListResetForm(DisplayList* dl, WbxmlPos form) {
  // The form's variables go before the controls are reset, since FormInputInitialValue prefers a
  // variable to the markup and would bring the old text back.
  if (dl->formVariables && form != 0) {
    // The old list is released by the removal.
    dl->formVariables.set(VarListRemoveScope(dl->formVariables.get(), Scope(form)));
  }
  const LayoutNeighbours& n = layout_Neighbours();
  for (int i = 0; i < dl->m_numElems; ++i) {
    HZN32MID d = DispListItemAt(dl, i);
    // Form 0 resets the controls of the whole page, whatever form they belong to.
    if (form != 0 && DrawableForm(d) != form) continue;
    const int change = TypeOf(d) == kTypeInput ? InputReset(dl, d) : n.DrawableReset(dl, d);
    if (change != 0) {
      DispListRelayoutItem(dl, i, i, change, -1);
      DispListShowInput(dl);
    }
  }
  // A second pass, after the resets, stores the controls' new values, so the variables agree with
  // what is shown.
  for (int i = 0; i < dl->m_numElems; ++i) DispListStoreValue(dl, i);
  DispListClampScroll(dl, 1);
}

void DispListStoreValue(DisplayList* dl, int index) {
  HZN32MID d = DispListItemAt(dl, index);
  if (d == kNoMID) return;
  // A field being edited or a select whose list is open stores its value
  // when it leaves entry mode.
  if (InputIsEditing(d) || ListSelectOpenFlag(d)) return;
  if (!dl->formVariables) dl->formVariables.set(VarListNew());
  if (!dl->pageVariables) dl->pageVariables.set(VarListNew());
  // The setters may replace a list handle, so they work on local copies, and whatever handles come
  // out are put back into the display list.
  HZN32MID page = dl->pageVariables.get(), forms = dl->formVariables.get();
  Dispatch(dl, index, Walk{-1, nullptr, 0}, FormTarget{&page, &forms, nullptr, nullptr, 0}, 0);
  dl->pageVariables.set(page);
  dl->formVariables.set(forms);
}

namespace {

void Collect(DisplayList* dl, HZN32MID* target, HZN32MID* formVariables, WbxmlPos form, HZN32MID* fields,
             HZN32MID* kinds) {
  int standOn = dl->focus;
  // When the focus is on a highlight, the control that owns it is the one to match; the
  // highlight's own index would not equal that of any button.
  if (TypeOf(DispListItemAt(dl, standOn)) == kTypeHighlight) standOn = DispListOwnerOfFocus(dl);
  // Page values gather in a fresh list and reach the target in one merge after the walk, while
  // form values are written straight into the form list.
  HZN32MID fresh = VarListNew();
  const FormTarget t{&fresh, formVariables, fields, kinds, 0};
  for (int i = 0; i < dl->m_numElems; ++i) Dispatch(dl, i, Walk{standOn, target, 0}, t, form);
  if (target != nullptr && *target != kNoMID) *target = VarListMerge(*target, fresh);
  HZN32FreeMID(fresh);
}

}  // namespace

void DispListCollectValues(DisplayList* dl, HZN32MID* target, WbxmlPos form, HZN32MID* fields, HZN32MID* kinds) {
  if (!dl->formVariables) dl->formVariables.set(VarListNew());
  HZN32MID forms = dl->formVariables.get();
  Collect(dl, target, &forms, form, fields, kinds);
  dl->formVariables.set(forms);
}

namespace {

PageObject* ObjectOf(HZN32MID object) {
  return object != kNoMID ? static_cast<PageObject*>(HZN32GetMIDData(object)) : nullptr;
}

// Stores where the item stood on the screen, not its place in the page. With y 300 and offset -120
// it saves 180; if a new layout puts the item at 340, DispListRestoreState sets the offset to -160
// and the item is at 180 again.
void SaveAt(PageObject* po, const DisplayList* dl, int index, uint8_t state) {
  const DrawableHeader* h = DrawableAt(DispListItemAt(dl, index));
  po->savedIndex = static_cast<int16_t>(index);
  po->savedElement = h->m_element;
  po->savedPosition = static_cast<int16_t>(h->m_y + dl->viewport.offset);
  po->savedState = state;
}

}  // namespace

void PageObjectSave(HZN32MID object, DisplayList* dl, int editing) {
  PageObject* po = ObjectOf(object);
  if (po == nullptr) return;
  HZN32MID vars = po->variables.get();
  VarListClear(vars);
  // Values of controls outside any form are kept with the form values.
  Collect(dl, &vars, &vars, 0, nullptr, nullptr);
  // Collecting makes and resizes handles, so the record's address is asked for again instead of
  // reusing the earlier pointer.
  po = ObjectOf(object);
  po->variables.set(vars);
  HZN32MID f = DispListItemAt(dl, dl->focus);
  // Only a settled focus is kept as such. Failing that, the first item in view is saved to bring
  // back the scroll place, and with nothing in view the record says there is no place to return
  // to.
  if (f != kNoMID && DispListIsFocused(dl, f, dl->focus) && (dl->flags & kListFocusSettled) != 0) {
    SaveAt(po, dl, dl->focus, editing && DispListFocusInEntry(dl) ? kSavedEditing : kSavedFocused);
  } else if (dl->foreCount > 0) {
    SaveAt(po, dl, DispListFore(dl)[0], kSavedFirstVisible);
  } else {
    po->savedState = kSavedNone;
    po->savedPosition = 0;
    po->savedElement = 0;
    po->savedIndex = -1;
  }
}

HZN32MID PageObjectCreate(DisplayList* dl, int editing) {
  HZN32MID object = HZN32AllocMID(sizeof(PageObject), 1);
  if (object == kNoMID) return kNoMID;
  // The record lies in raw handle memory and no constructor runs, so it is zeroed before its
  // members are first set.
  std::memset(HZN32GetMIDData(object), 0, sizeof(PageObject));
  ObjectOf(object)->variables.set(VarListNew());
  PageObjectSave(object, dl, editing);
  std::vector<WbxmlPos> images;
  for (int i = 0; i < dl->m_numElems; ++i) {
    HZN32MID d = DispListItemAt(dl, i);
    const DrawableHeader* h = DrawableAt(d);
    if (h->m_type == kTypeImage && (h->m_flags & kDrawImageRecorded) != 0) images.push_back(h->m_element);
    if (h->m_type == kTypeObject && GetObjectData(d)->pluginInfo) {
      PluginStatesAdd(&ObjectOf(object)->plugins, GetObjectData(d)->pluginInfo.get());
    }
  }
  if (!images.empty()) {
    HZN32MID list = HZN32AllocMID(static_cast<uint32_t>(images.size() * sizeof(WbxmlPos)), 1);
    // If this allocation fails, the page object is still returned, just without its image list.
    if (list != kNoMID) {
      std::memcpy(HZN32GetMIDData(list), images.data(), images.size() * sizeof(WbxmlPos));
      ObjectOf(object)->images.set(list);
    }
  }
  return object;
}

void PageObjectRetainParts(HZN32MID object) {
  PageObject* po = ObjectOf(object);
  if (po == nullptr) return;
  // The parts carry use counts of their own, raised and lowered in step with the record's, so
  // every retain has to be matched by one release.
  if (po->variables) HZN32MemIncUseCount(po->variables.get());
  if (po->images) HZN32MemIncUseCount(po->images.get());
  PluginStatesRetain(&po->plugins);
}

void PageObjectReleaseParts(HZN32MID object) {
  PageObject* po = ObjectOf(object);
  if (po == nullptr) return;
  const HZN32MID variables = po->variables.get();
  const HZN32MID images = po->images.get();
  // Read while the record still has the use now being given up: a count of 1 means this release is
  // the last one.
  const bool last = HZN32MemGetUseCount(object) <= 1;
  if (variables != kNoMID) HZN32MemDecUseCount(variables);
  if (images != kNoMID) HZN32MemDecUseCount(images);
  PluginStatesRelease(&ObjectOf(object)->plugins);
  if (last) {
    // The record's own use goes next: its parts are gone.
    po = ObjectOf(object);
    po->variables.set(kNoMID);
    po->images.set(kNoMID);
  }
}

void PageObjectRetain(HZN32MID object) {
  if (object == kNoMID) return;
  PageObjectRetainParts(object);
  HZN32MemIncUseCount(object);
}

void PageObjectRelease(HZN32MID object) {
  if (object == kNoMID) return;
  // The parts go first, because their handles are kept inside the record and the record may be
  // gone once its own count drops.
  PageObjectReleaseParts(object);
  HZN32MemDecUseCount(object);
}

void DispListRestoreState(DisplayList* dl, HZN32MID object) {
  const PageObject* po = ObjectOf(object);
  // With nothing saved, or with a list now too short for the saved index, the focus starts over
  // from the top.
  if (po == nullptr || po->savedState == kSavedNone || po->savedIndex >= dl->m_numElems) {
    DispListFocusStartOver(dl, 0, 0);
    return;
  }
  dl->focus = po->savedIndex;
  const DrawableHeader* h = DrawableAt(DispListItemAt(dl, dl->focus));
  if (h == nullptr) {
    DispListFocusStartOver(dl, 0, 0);
    return;
  }
  // Another element at the saved index means the list is not the one that was saved, so neither
  // the scroll place nor the editing state is applied.
  if (h->m_element != po->savedElement) {
    DispListRebuildArrays(dl);
    return;
  }
  dl->viewport.offset = static_cast<int16_t>(po->savedPosition - h->m_y);
  // The saved item was only the first in view, not a focus. The scroll is clamped first so that a
  // focus is sought from the restored place, and again afterwards because finding one may move it.
  if (po->savedState == kSavedFirstVisible) {
    DispListClampScroll(dl, 0);
    DispListFocusStartOver(dl, 0, 0);
    DispListClampScroll(dl, 1);
    return;
  }
  dl->flags |= kListFocusSettled;
  DispListClampScroll(dl, 1);
  // Entry mode is resumed only for the kinds that have one; activating another kind, such as a
  // button, would set it off.
  if (po->savedState == kSavedEditing && (h->m_type == kTypeInput || h->m_type == kTypeListSelect)) {
    DispListActivateFocus(dl);
  }
}
