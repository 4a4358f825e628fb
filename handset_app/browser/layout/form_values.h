// Form values: the page variables the controls keep their values in, the
// fields text of a submitted form, the option state of a select, and the
// page object that keeps a page's focus, position and values for going
// back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/plugin.h"

// Appends "name=value" (escaped, "&" between pairs) to the fields text and
// one kind letter ("f" file data, "n" other) to the kinds text; either
// slot may be null or hold none.
void FormAppendField(const char* name, const char* value, HZN32MID* fields, HZN32MID* kinds, int file);

// Where a control's value goes: the page variables, or the form variables
// scoped by the form.
struct FormTarget {
  HZN32MID* pageVariables;
  HZN32MID* formVariables;
  HZN32MID* fields;
  HZN32MID* kinds;
  WbxmlPos form;
};

void FormSetValue(const char* value, const char* name, const FormTarget& target, int file);
void FormAddToList(const char* value, const char* name, const FormTarget& target);
void FormRemoveFromList(const char* value, const char* name, const FormTarget& target);
void FormClearVariable(const char* name, HZN32MID* variables, WbxmlPos form);
// Whether one of the entries of a ";" list is the value.
int FormListContains(const char* list, const char* value);

// One option of a select, in document order.
struct FormOption {
  const char* value;
  int checked;   // `checked` is "checked"
  int selected;  // `selected` is "selected"
  int disabled;  // `disabled` is "disabled"
  int hasDisabledAttribute;
  int groupDisabled;  // in an option group that carries `disabled`
};
// What a select's state is chosen from.
struct FormSelectSources {
  const char* inameValue;  // the `iname` variable's value, or null
  const char* ivalue;      // the `ivalue` attribute, or null
  const char* nameValue;   // the `name` variable's value, or null
  const char* value;       // the `value` attribute, or null
  int hasName;             // the select has an `iname` or `name` attribute
};
// The option state text: one "t" or "f" per option.
std::vector<char> FormOptionState(const std::vector<FormOption>& options, const FormSelectSources& sources,
                                  int multiple, int useDefaults);
// The option state of a laid-out select from its options, its attributes
// and the list's page or form variables (defaults used).
std::vector<char> FormSelectOptionState(const DisplayList* dl, WbxmlPos select, const std::vector<WbxmlPos>& options,
                                        int multiple, WbxmlPos form);

// The initial value of a control: the text of an input (1 when there is
// one) or the checked state of a check box, radio button or list item.
int FormInputInitialValue(HZN32MID drawable, HZN32MID pageVariables, HZN32MID formVariables, int* checked,
                          const std::vector<char>* optionState, int noFallback, int useDefaults, std::string* text);
// Resets every control of a form to its initial value.
void DispListResetForm(DisplayList* dl, WbxmlPos form);

// Stores one drawable's value into its variable; collects the values of a
// form (0: every form) into the fields text.
void DispListStoreValue(DisplayList* dl, int index);
void DispListCollectValues(DisplayList* dl, HZN32MID* target, WbxmlPos form, HZN32MID* fields, HZN32MID* kinds);

// The saved state of a page.
struct PageObject {
  int16_t savedIndex;
  int16_t savedPosition;
  uint8_t savedState;  // 0 none, 1 first visible, 2 focused, 3 focused in entry mode
  uint8_t pad[3];
  WbxmlPos savedElement;
  KitMID images;  // element references of the recorded images
  KitMID variables;
  PluginStates plugins;  // the records of the page's objects
};
inline constexpr uint8_t kSavedNone = 0;
inline constexpr uint8_t kSavedFirstVisible = 1;
inline constexpr uint8_t kSavedFocused = 2;
inline constexpr uint8_t kSavedEditing = 3;

// A new page object (one use, outside the document budget) of the list's
// focus, form values, failed images and object records.
HZN32MID PageObjectCreate(DisplayList* dl, int editing);
void PageObjectSave(HZN32MID object, DisplayList* dl, int editing);
void DispListRestoreState(DisplayList* dl, HZN32MID object);
// A use of the record together with uses of its parts; the parts alone.
void PageObjectRetain(HZN32MID object);
void PageObjectRelease(HZN32MID object);
void PageObjectRetainParts(HZN32MID object);
void PageObjectReleaseParts(HZN32MID object);
