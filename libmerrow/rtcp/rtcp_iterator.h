// Validates a received compound RTCP packet and walks it packet by packet.
// Every accessor stays inside the current packet's length.
#pragma once

#include "libmerrow/rtcp/rtcp_packet.h"

class RTCPIterator {
 public:
  // RTCP_ITERATOR_BOF means that no packet or chunk has been selected yet; RTCP_ITERATOR_EOF
  // covers both a normal end and a structure cut off by the packet's end.
  enum eResults {
    RTCP_SUCCESS = 0,
    RTCP_GENERAL_ERROR = -99,
    RTCP_INVALID_PACKET = -98,
    RTCP_ITERATOR_BOF = -97,
    RTCP_ITERATOR_EOF = -96,
    RTCP_PACKET_TYPE_MISMATCH = -95,
  };

  RTCPIterator() = default;
  ~RTCPIterator();
  // A copy would share an owned buffer, and both destructors would free it.
  RTCPIterator(const RTCPIterator&) = delete;
  RTCPIterator& operator=(const RTCPIterator&) = delete;

  // (data, size, owned: freed with delete[] in Destroy)
  int Parse(const char* data, unsigned long size, bool owned);
  void Destroy();
  int FirstPacket();
  int NextPacket();
  int Type() const;
  int GetSenderReport(unsigned long& ssrc, RTCPSenderBlock& sender);
  int GetNextReceiverReport(unsigned long& ssrc, RTCPReceiverBlock& block);
  int GetNextSDESChunk(unsigned long& ssrc);
  int GetNextSDESItem(RTCPSDESItem& item);
  int GetAppData(unsigned long& ssrc, unsigned long& subtype, char* name,
                 const unsigned char*& data, unsigned long& length);
  int GetByeData(unsigned long* ssrcs, unsigned long& count, const char*& reason,
                 unsigned long& reasonLength);
  void Reset();
  void Dump();

  static bool ValidatePacket(const RTCPHeader* header, unsigned long size);
  static const char* ResultToString(eResults result);

 private:
  int Check() const;
  const unsigned char* PacketEnd() const;
  // The low five bits of the first byte: 0x82 gives 2. In an APP packet they carry the subtype
  // instead. There must be a current packet.
  unsigned Count() const { return current_[0] & 0x1Fu; }

  const unsigned char* buffer_ = nullptr;
  unsigned long size_ = 0;
  bool owned_ = false;
  const unsigned char* current_ = nullptr;
  // Null stands for "before the first"; like current_, chunk_ and item_ point into buffer_ and do
  // not outlive it.
  const unsigned char* chunk_ = nullptr;
  const unsigned char* item_ = nullptr;
  // Number of the last report block or SDES chunk handed out, 0 for none; the two walks share it,
  // as a packet has one or the other.
  unsigned long index_ = 0;
};
