// The MMI SMS module (column 8 of the module table): its state, the
// build-and-send, reply, indication, condition and task entries the
// screen scripts call, and its binding at the MMI's start. Requests go to
// the SMS supervisor as APPI_SMS_ messages. Runs on the MMI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/sms/sms_lists.h"
#include "handset_app/MMI/sms/sms_packet.h"
#include "handset_app/MMI/sms/tsn/tsn_numbers.h"
#include "handset_app/PROT/spv/spvmsg/spm_messages.h"

namespace sms {

// The most packets one message is sent in.
inline constexpr uint8_t kMaxSendPackets = 4;

struct ModuleState {
  uint8_t current_box;
  uint16_t list_cursor;
  uint16_t casein_write;
  uint8_t send_index;
  uint8_t send_total;
  int8_t recipient_count;
  char recipients[5][kNumberSize];
  uint8_t send_pending;
  uint8_t receive_result;
  uint8_t store_result;
  uint8_t memory_full;
  uint8_t voicemail_icon;
  uint8_t waiting_byte17;
  uint8_t waiting_mode;
  uint8_t waiting_line;
  uint8_t voicemail_count;
  uint8_t sim_record_count;
  char service_centre[kNumberSize];
  char entered_service_centre[kNumberSize];
  uint8_t sim_to_delete;
  uint8_t msg_type;
  uint8_t msg_type_state;
  uint8_t held_class0[276];
  uint8_t has_class0;
  char display_text[484];
  uint8_t upgrade_notice;
  uint8_t service_flag;
  uint8_t delete_selection;
  uint8_t lookup_index;
  uint8_t task13_value;
  uint8_t task37_value;
  uint8_t task106_value;
  uint8_t task118_value;
  uint32_t stream_rate;
  uint8_t held_error[2];
  uint8_t has_error;
  uint16_t delete_walk_index;
  uint16_t delete_walk_record;
  uint8_t open_result;
  // The packets of the message being sent, copied from the editor's.
  uint8_t packets[kMaxSendPackets][kPacketSize];
  // The record last handed to the supervisor, sent again on request.
  spm::SmsDecodedRecord last_sent;
  uint8_t has_last_sent;
  // The SIM saves whose confirmations are awaited, in their order.
  SimEntry saves[kMaxParts];
  uint8_t save_count;
  uint8_t engine_started;
  uint8_t stream_audio_open;
  uint8_t stream_stop_requested;
  // Values the editor's, the presets' and the mailbox's tasks set.
  uint8_t edit_flag;
  uint8_t kind_char;
  uint8_t preset_index;
  uint8_t preset_empty;
  uint8_t sub_mode;
  uint8_t extract_count;
  uint8_t too_long;
  uint8_t refused;
  uint8_t sound_delete;
  uint8_t streaming_mask;
  uint8_t editor_entered;  // 1 outside a call, 2 inside
  // The message being read, for a reply: its first octet, its service
  // centre and that field's length byte.
  uint8_t replied_first_octet;
  uint8_t replied_centre_octets;
  char replied_centre[kNumberSize];
  uint8_t kind_item;
  // The reply number, the name and the extracted numbers the editor is
  // seeded from; the edit-buffer-empty flag.
  char reply_number[kNumberSize];
  char name_text[kNameSize];
  char extracted[kTsnMaxNumbers][kTsnNumberSize];
  uint8_t eb_empty;
  uint8_t send_option;
  uint8_t save_index;
  uint8_t upgrade_duration;
  // The opened message's date and time texts.
  char opened_date[16];
  char opened_time[16];
  uint8_t browser_kind;  // 1 pictures, 2 animations, 3 melodies
  // The mailbox's counts (its EMS pictures, EMS melodies and animations)
  // and the selected object.
  uint8_t mbox_images;
  uint8_t mbox_melodies;
  uint8_t mbox_animations;
  uint16_t mbox_selected;
  uint8_t mbox_save_failed;  // the last save into the mailbox was refused or not written
  uint16_t mbox_shown;
  uint16_t object_index;
  uint8_t extracted_kind;
  // The number being looked up in the phonebook, empty when none.
  char lookup_buffer[kNumberSize];
  // The volume the streaming path is opened with.
  uint8_t stream_level;
  // The files of the MMS picture, sound and voice folders when last read.
  uint16_t mms_images;
  uint16_t mms_sounds;
  uint16_t mms_voices;
  // The top row of the 5-row window the list cursor moves in.
  uint16_t window_top;
  // The wallpaper's row in the picture list (0xFFFF none).
  uint16_t wallpaper_row;
};
extern ModuleState gs_sms;

// The box list operations use: the current box, or 0 in a call.
uint8_t Box();

}  // namespace sms

void sms0_0init();
void sms0_1bs(const MccRecord* record);
void sms0_2rp(RtkMessage* message, uint8_t outcome, const MccRecord* record);
void sms0_3ip(RtkMessage* message, const MccRecord* record);
uint8_t sms0_4if(RtkMessage* message, const MccRecord* record);
void sms0_5task(const MccRecord* record);
// Binds the entries, the reply table, the init and the look's SMS table
// (the MMI's start).
void sms_BindModule();
// The messaging engine's start, which the program installs before the MMI
// starts: the module hands it its heap and its buffer; 0 when started.
using SmsEngineStart = int (*)(uint32_t heap_size, void* heap, uint32_t buffer_size, void* buffer);
void sms_InstallEngineStart(SmsEngineStart start);

// The MMS file layer's folders the module reads (pictures, sounds, voice
// clips), which the program installs before the MMI starts; without them
// every folder read fails. Names are ASCII of at most 43 characters.
inline constexpr uint16_t kSmsMmsVoiceFolder = 16, kSmsMmsPictureFolder = 17, kSmsMmsSoundFolder = 19;
struct SmsMmsFiles {
  int (*read_dir)(uint16_t dir, uint8_t reload);  // 0 when read
  uint16_t (*count)(uint16_t dir);
  int (*name)(uint16_t dir, uint16_t index, char* out);  // out holds 44 bytes; 0 when found
  int (*size)(uint16_t dir, uint16_t index, uint32_t* size);
  int (*read)(uint16_t dir, const uint16_t* name, void* buffer, uint32_t length, uint32_t buffer_size);
  int (*rename)(uint16_t from_dir, uint16_t to_dir, const uint16_t* from, const uint16_t* to, uint8_t replace);
  uint32_t (*object_type)(const char* name);  // 8 JPEG, 9 GIF, 24 PNG
};
void sms_InstallMmsFiles(const SmsMmsFiles& files);
