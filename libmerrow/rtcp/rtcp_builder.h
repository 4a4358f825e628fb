// Appends packets to a compound RTCP packet in a byte buffer: SR, RR,
// SDES, BYE and APP, and the vendor metric reports.
#pragma once

#include "libmerrow/rtcp/ntp_timestamp.h"
#include "libmerrow/rtcp/rtcp_packet.h"

// Naming the class is enough here, because AddNewAppPacket takes it by reference.
class AppPacket;

class RTCPBuilder {
 public:
  // Failures are negative and success is 0. The numbers overlap with RTCPIterator's: -98 is
  // RTCP_OUT_OF_MEMORY here but RTCP_INVALID_PACKET there, so a code must go to the ResultToString
  // of the class that returned it.
  enum eResults {
    RTCP_SUCCESS = 0,
    RTCP_GENERAL_ERROR = -99,
    RTCP_OUT_OF_MEMORY = -98,
    RTCP_NOT_IMPLEMENTED = -97,
    RTCP_PACKET_TOO_LARGE = -96,
    RTCP_TOO_MANY_RECEIVER_REPORTS = -95,
    RTCP_TOO_MANY_SDES_CHUNKS = -94,
    RTCP_SUBTYPE_TOO_LARGE = -93,
    RTCP_TOO_MANY_BYE_SSRC_CSRC = -92,
    RTCP_APP_DATA_NOT_4BYTE_MULTIPLE = -91,
  };

  RTCPBuilder() = default;
  ~RTCPBuilder();
  // Copying is ruled out because two builders would otherwise hold the same buffer_, along with
  // its owned_ flag.
  RTCPBuilder(const RTCPBuilder&) = delete;
  RTCPBuilder& operator=(const RTCPBuilder&) = delete;

  int Create(unsigned long size, bool growable);
  int Create(char* buffer, unsigned long size, bool owned);
  void Destroy();

  char* GetPosition() const { return position_; }
  // The pointer is stored unchecked and must lie within buffer_ and its size_, since GetPacketSize
  // and Room both subtract from it. Restoring a value taken earlier from GetPosition shortens the
  // packet to what it held then.
  void SetPosition(char* position) { position_ = position; }
  char* GetPacket() const { return buffer_; }
  // Counts the bytes written so far, not the capacity; it is 0 before a buffer exists, as both
  // pointers are null.
  unsigned long GetPacketSize() const {
    return static_cast<unsigned long>(position_ - buffer_);
  }

  int AddSenderReport(unsigned long ssrc, unsigned long packets, unsigned long octets,
                      NTPTimeStamp ntp, unsigned long rtpTimestamp, unsigned long blockCount,
                      const RTCPReceiverBlock* blocks, unsigned long extCount,
                      const unsigned long* ext);
  int AddReceiverReport(unsigned long ssrc, unsigned long blockCount,
                        const RTCPReceiverBlock* blocks, unsigned long extCount,
                        const unsigned long* ext);
  int AddSDESPacket(unsigned long ssrc, unsigned long itemCount, const RTCPSDESItem* items);
  int AddSDESPacket(unsigned long chunkCount, const RTCPSDESChunk* chunks);
  int AddByePacket(unsigned long count, const unsigned long* ssrcs, const char* reason);
  int AddAppPacket(unsigned long ssrc, unsigned long subtype, const char* name,
                   const unsigned long* data, unsigned long length);
  int AddNewAppPacket(AppPacket& packet);

  static const char* ResultToString(eResults result);

 private:
  // Bytes still free: with size_ 1500 and position_ 52 bytes in, 1448. Without a buffer it is 0.
  unsigned long Room() const {
    return buffer_ ? size_ - static_cast<unsigned long>(position_ - buffer_) : 0;
  }
  unsigned char* Header(unsigned count, unsigned type, unsigned long bytes);
  unsigned char* Blocks(unsigned char* p, unsigned long count, const RTCPReceiverBlock* blocks,
                        unsigned long extCount, const unsigned long* ext);

  char* buffer_ = nullptr;
  unsigned long size_ = 0;
  bool owned_ = false;
  char* position_ = nullptr;
};
