// The board's SIM card interface /dev/simi with a scripted virtual card.
// The card answers a reset with its ATR, a PPS request with its PPS reply
// (an echo by default) and each T=0 command header with its NULL bytes,
// its acknowledgement, the data of a read and its status SW1 SW2. Script
// bytes are logical; an inverse-convention card sends and takes every byte
// bit-reversed and complemented on the line.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/sim_abi.h"

#include "platform/devices/sim_card_files.h"

namespace plat::devices {

struct SimCardScript {
  std::vector<uint8_t> atr{0x3B, 0x00};
  bool inverse = false;
  std::vector<uint8_t> pps;   // reply to a PPS request; empty: the request echoed
  int nulls = 0;              // 0x60 bytes before each procedure byte; -1: without end
  bool ack = true;            // false: the status follows the header at once
  std::vector<uint8_t> data;  // data of a read, repeated to its length; empty: 0, 1, 2...
  uint8_t sw1 = 0x90;
  uint8_t sw2 = 0x00;
  // A GSM 11.11 file system that answers the commands instead of data and
  // sw; it keeps its state while the card is out.
  std::shared_ptr<SimCardFiles> files;
};

// Words "atr=HEX inverse=0|1 pps=HEX nulls=N|forever ack=0|1 data=HEX
// sw=HHHH file=PATH", each optional, over the default card; PATH is a card
// file under the root folder. False with *err on a bad word.
bool SimParseCard(const std::vector<std::string>& words, SimCardScript* out, std::string* err);

// Line conversion of the inverse convention: the bit-reversed complement.
uint8_t SimInverse(uint8_t b);

// Board side of the registered device; false without a board. An insertion,
// and the removal of an inserted card, raise kSimIrqPresence.
bool SimInsertCard(const SimCardScript& card);
bool SimInsertCard();  // the card last loaded (the default card at first)
bool SimRemoveCard();
bool SimCardInserted();
// Raises interrupt status bits as the interface would on a line fault.
bool SimRaiseIrq(uint16_t bits);
// What the card took since its insertion: each PPS request, command
// header with its data, as logical bytes.
std::vector<std::vector<uint8_t>> SimCardReceived();
// The file system of the card last loaded, or null. Its commands run
// under SimFilesMutex(), which a reader of its state takes too.
std::shared_ptr<SimCardFiles> SimCardFileSystem();
std::mutex& SimFilesMutex();
// Queues a proactive command on that card (`boardctl sim proactive HEX`);
// false without a file system.
bool SimQueueProactive(const std::vector<uint8_t>& command);
// Current supply (0 off, 1 1.8 V, 2 3.0 V), reset line and registers.
struct SimInterfaceState {
  int supply;
  int reset_line;
  uint32_t control;
  uint32_t aux;
  uint32_t waiting_time;
  int transmits;  // transmit controls issued
  int resets;     // answers to reset the card started
  size_t unread;  // bytes the card sent that the handset has not taken
};
SimInterfaceState SimState();

}  // namespace plat::devices

namespace plat::board {
class Device;
}

namespace plat::devices {

// Registration (register.cpp): a fresh interface for a new board, with the
// card last loaded inserted; the "sim" control command.
std::shared_ptr<plat::board::Device> NewSimDevice();
void RegisterSimCommands();

}  // namespace plat::devices
