// The GSM 11.11 file system of the board's virtual SIM card: the master
// file, directories and elementary files with their access conditions,
// status and records, CHV1/CHV2 with their unblock codes and attempt
// counters, and the answers to the card's commands. Loaded from a card
// file (text, one item a line; data/sim/README.md gives the format).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plat::devices {

class SimCardFiles {
 public:
  // Parses a card file; false with *err naming the line.
  static bool Parse(const std::string& text, SimCardFiles* out, std::string* err);

  // True when the instruction's P3 bytes go to the card (after the
  // procedure byte) before it answers.
  static bool Incoming(uint8_t ins);
  // The answer to a command: the data bytes to send after the procedure
  // byte (outgoing commands only) and the status word. `data` holds the
  // incoming bytes.
  struct Answer {
    std::vector<uint8_t> data;
    uint8_t sw1 = 0x90, sw2 = 0x00;
  };
  Answer Command(const uint8_t header[5], const std::vector<uint8_t>& data);
  // The card is reset: security state and current file back to the start.
  void Reset();

  // State for tests and the board's status.
  int Attempts(int chv) const;        // CHV1, CHV2 attempts left
  int UnblockAttempts(int chv) const;
  bool Chv1Enabled() const { return chv1_enabled_; }
  std::vector<uint8_t> Contents(uint16_t id) const;

  // The toolkit: a card with toolkit items takes TERMINAL PROFILE, FETCH,
  // TERMINAL RESPONSE and ENVELOPE; one without answers them 6D 00.
  bool Toolkit() const { return toolkit_; }
  // Queues a proactive command (91 xx is answered while one waits).
  void QueueProactive(std::vector<uint8_t> command);
  size_t ProactivePending() const { return proactive_.size(); }
  // What the handset sent, in order.
  const std::vector<std::vector<uint8_t>>& Profiles() const { return profiles_; }
  const std::vector<std::vector<uint8_t>>& Responses() const { return responses_; }
  const std::vector<std::vector<uint8_t>>& Envelopes() const { return envelopes_; }

 private:
  struct File {
    uint16_t id = 0;
    uint16_t parent = 0;
    uint8_t type = 4;        // 1 MF, 2 DF, 4 EF
    uint8_t structure = 0;   // 0 transparent, 1 linear fixed, 3 cyclic
    uint8_t record_length = 0;
    uint8_t read = 0, update = 0, increase = 0, invalidate = 0, rehabilitate = 0;  // 0 always, 1 CHV1, 2 CHV2, 4-E ADM, F never
    bool valid = true;
    bool readable_invalidated = false;
    std::vector<uint8_t> body;
    uint8_t characteristics = 0x13;  // directories
  };
  struct Code {
    std::string value;  // ASCII digits
    int attempts = 3;
    int max = 3;
  };

  std::vector<uint8_t> SelectResponse(const File& f) const;
  bool Granted(uint8_t condition) const;
  bool CheckCode(const uint8_t* data, Code& code, Answer* a);
  static bool Same(const uint8_t* data, const std::string& value);
  Answer Status(uint8_t sw1, uint8_t sw2);
  Answer Respond(std::vector<uint8_t> response);

  std::map<uint16_t, File> files_;
  Code chv_[2], puk_[2];
  bool chv1_enabled_ = true;
  bool verified_[2] = {false, false};
  uint16_t current_df_ = 0x3F00;
  uint16_t current_ef_ = 0;
  int record_ = 0;  // current record, 0 none
  std::vector<uint8_t> response_;  // for GET RESPONSE

  // An envelope's answer by its BER tag: response data, or a status word.
  struct EnvelopeAnswer {
    std::vector<uint8_t> data;
    uint8_t sw1 = 0x90, sw2 = 0x00;
  };
  Answer Toolkit(uint8_t ins, uint8_t p3, const std::vector<uint8_t>& d);
  // The answer to one command before a queued proactive command is announced.
  Answer Serve(const uint8_t header[5], const std::vector<uint8_t>& data);
  // 90 00 becomes 91 and the length of the next proactive command.
  Answer Pending(Answer a) const;

  bool toolkit_ = false;
  // A fetched command waits for its terminal response: the next one is
  // announced only after it, as a card runs one proactive command at a time.
  bool awaiting_response_ = false;
  std::vector<std::vector<uint8_t>> proactive_;
  std::map<uint8_t, EnvelopeAnswer> envelope_answers_;
  std::vector<uint8_t> profile_required_;
  std::vector<std::vector<uint8_t>> profiles_, responses_, envelopes_;
};

}  // namespace plat::devices
