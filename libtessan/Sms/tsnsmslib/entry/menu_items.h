// The functions the menu resources name for their items, called with
// (menu node, the item's argument, its two data words). Those of the
// mailboxes, message options, gallery and composer menus.
#pragma once

#include "libtessan/Sms/tsnsmslib/entry/navigator.h"

// Declares the item functions that menu resources point to, all in the NodeActionFunction form so
// that a menu can call any of them the same way. In menu_node.cpp the argument comes from the
// resource slot when the menu is loaded, while the two data words are filled in later by the
// menu's initialise function. The highlighted item's function is then run by a softkey or a
// notification, and its result becomes the menu's answer.
EngineResult DoCreateMessage(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
// The words are plain uintptr_t values, so a function that expects a pointer or a kind has to cast
// it back; the initialise function and the item function must agree on the meaning.
EngineResult CountMessages(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
// Menu_Initialise writes the same two data words into every item, so the functions of one such
// menu all receive the same pair and differ only by their argument.
EngineResult ReplyMessage(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult DeleteMessage(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult ForwardMessage(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
// A function may close the menu it was called from. The words were passed by value and stay
// readable after that, but the node pointer must not be used once the menu is deleted.
EngineResult SavePicture(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult SaveAnimation(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult SaveMelody(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult SaveVCard(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult SaveVCal(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult MessageDetails(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult CallPhoneNumber(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult SavePhoneNumber(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult SendEmailTo(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult LaunchURL(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
// Deleting an item frees its text and record but not what its data words refer to, so ownership of
// such data has to be settled elsewhere.
EngineResult AddPicture(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult AddAnimation(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult AddMelody(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
// From here to TextOptions_PredictiveOff the definitions stand in menu_item_defaults.cpp and
// return kEngineRefused, as do DoCreateMessage and the last two of the list.
EngineResult DoPostCutMessage(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult DoPostCopyMessage(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult DoPostPasteMessage(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult EditorMenu_StoreMessage(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult EditorMenu_SendMessage(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_Action(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_AlignLeft(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_AlignCentre(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_AlignRight(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_StrikethroughOn(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_StrikethroughOff(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_UnderlineOn(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_UnderlineOff(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_ItalicOn(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_ItalicOff(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_BoldOn(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_BoldOff(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_SmallFont(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_MediumFont(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_LargeFont(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_PredictiveOn(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult TextOptions_PredictiveOff(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
// The result matters to the caller: when a pending item is run as the menu comes to the front,
// anything but kEngineOk ends that handling before the redraw.
EngineResult upi_SavePictureAsLogo(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult upi_SaveAnimationAsLogo(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult upi_SaveMelodyAsRingtone(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult upi_DiscardPicture(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult upi_DiscardAnimation(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult upi_DiscardMelody(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult DoPostStopMessage(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
EngineResult DoPostCancelMessage(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2);
