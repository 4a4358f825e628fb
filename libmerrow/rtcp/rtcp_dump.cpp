// The debug listing of a compound packet.
#include <cstring>

#include "libmerrow/rtcp/qos_log.h"
#include "libmerrow/rtcp/rtcp_iterator.h"

namespace {

// Prints blocks until the iterator reports an error or the end. "Remote SSRC" is the sender of the
// report, repeated for each block, while "SSRC" is the source that the block describes.
void DumpBlocks(RTCPIterator& it) {
  unsigned long ssrc = 0;
  RTCPReceiverBlock b;
  for (unsigned long n = 1; it.GetNextReceiverReport(ssrc, b) == 0; ++n) {
    mQOS_Log(8, "   Pkt Type    : Receiver Report %lu", n);
    mQOS_Log(8, "   Remote SSRC : %lu", ssrc);
    mQOS_Log(8, "   SSRC        : %lu", static_cast<unsigned long>(b.ssrc));
    mQOS_Log(8, "   Cum. Lost   : %lu", static_cast<unsigned long>(b.cumulativeLost));
    mQOS_Log(8, "   Frac. Lost  : %lu", static_cast<unsigned long>(b.fractionLost));
    mQOS_Log(8, "   High Seq.   : %lu", static_cast<unsigned long>(b.highestSequence));
    mQOS_Log(8, "   Jitter      : %lu", static_cast<unsigned long>(b.jitter));
    mQOS_Log(8, "   Last TS     : %lu", static_cast<unsigned long>(b.lsr));
    mQOS_Log(8, "   Delay       : %lu", static_cast<unsigned long>(b.dlsr));
  }
}

// Indexed by SDES item type, 1 to 8. Slot 0 only keeps the numbering aligned, and the caller
// checks the range before it looks up a name.
const char* const kItemNames[] = {
    nullptr,
    "      Pkt Type    : CNAME",
    "      Pkt Type    : NAME",
    "      Pkt Type    : EMAIL",
    "      Pkt Type    : PHONE",
    "      Pkt Type    : LOC",
    "      Pkt Type    : TOOL",
    "      Pkt Type    : NOTE",
    "      Pkt Type    : PRIVATE",
};

// The two loops share the iterator's cursor: the inner one stops at the chunk's null item, and the
// outer call then finds the next chunk from the start of the current one, not from the last item
// read.
void DumpSdes(RTCPIterator& it) {
  mQOS_Log(8, "Pkt Type : SDES");
  unsigned long ssrc = 0;
  for (unsigned long c = 1; it.GetNextSDESChunk(ssrc) == 0; ++c) {
    mQOS_Log(8, "   Pkt Type    : SDES Chunk %lu", c);
    RTCPSDESItem item;
    for (unsigned long i = 1; it.GetNextSDESItem(item) == 0; ++i) {
      mQOS_Log(8, "   Pkt Type    : SDES Item %lu, type %u", i, item.type);
      if (item.type >= kSDES_CNAME && item.type <= kSDES_PRIV) mQOS_Log(8, "%s", kItemNames[item.type]);
      // The text points into the packet and has no terminator, so the length bounds the print.
      // PRIV is left out because its content starts with a binary prefix length rather than plain
      // text.
      if (item.type != kSDES_PRIV) mQOS_Log(8, "      Text    : %.*s", item.length, item.text);
    }
  }
}

void DumpBye(RTCPIterator& it) {
  mQOS_Log(8, "Pkt Type : BYE");
  // The count field has five bits, so at most 31 sources are written here.
  unsigned long ssrcs[32] = {};
  unsigned long count = 0;
  // Preset because GetByeData leaves reason and its length untouched when the packet carries none.
  const char* reason = "";
  unsigned long len = 0;
  if (it.GetByeData(ssrcs, count, reason, len) != 0) return;
  for (unsigned long i = 0; i < count; ++i) mQOS_Log(8, "     ssrc%u: %lu", static_cast<unsigned>(i), ssrcs[i]);
  mQOS_Log(8, "     Reason: %.*s", static_cast<int>(len), reason);
}

void DumpApp(RTCPIterator& it) {
  mQOS_Log(8, "Pkt Type : APP");
  unsigned long ssrc = 0, subtype = 0, len = 0;
  char name[4] = {};
  const unsigned char* data = nullptr;
  if (it.GetAppData(ssrc, subtype, name, data, len) != 0) {
    mQOS_Log(8, "     Error Processing Packet");
    return;
  }
  mQOS_Log(8, "     SSRC/CSRC: %lu", ssrc);
  mQOS_Log(8, "     Name: '%.4s'", name);
  mQOS_Log(8, "     Subtype: %lu", subtype);
  mQOS_Log(8, "     Data Size: %lu", len);
  mQOS_Log(8, "     Data:");
  HexDump(data, len);
  // Packets with another name end with the hex dump. The name has four bytes and no terminator,
  // hence memcmp.
  if (memcmp(name, "-OX-", 4) != 0) return;
  mQOS_Log(8, "     Orvex App Packet, subtype: %lu", subtype);
  // Each subtype extends the one before: packets at 0 and octets at 4 for subtype 1, round-trip
  // time at 8 added by 2, and the address block from 12 to 23 added by 3. That gives minimum sizes
  // of 8, 12 and 24 bytes; longer data is accepted and the excess ignored.
  const unsigned long need = subtype == 3 ? 24 : subtype == 2 ? 12 : 8;
  if (subtype < 1 || subtype > 3) {
    mQOS_Log(8, "     Orvex App Packet, Unknown Subtype");
    return;
  }
  if (len < need) {
    mQOS_Log(8, "     Error Processing Packet");
    return;
  }
  if (subtype == 3) {
    const unsigned char* g = data + 12;
    const unsigned char* r = data + 16;
    mQOS_Log(8, "                       Gateway Address: %03lu.%03lu.%03lu.%03lu",
             static_cast<unsigned long>(g[0]), static_cast<unsigned long>(g[1]),
             static_cast<unsigned long>(g[2]), static_cast<unsigned long>(g[3]));
    // The port is a big-endian pair after the four address bytes: 13 8D prints as 05005.
    mQOS_Log(8, "                       Remote Address: %03lu.%03lu.%03lu.%03lu:%05u",
             static_cast<unsigned long>(r[0]), static_cast<unsigned long>(r[1]),
             static_cast<unsigned long>(r[2]), static_cast<unsigned long>(r[3]),
             static_cast<unsigned>(RTCPGet16(data + 20)));
    mQOS_Log(8, "                       RTP Payload: %lu", static_cast<unsigned long>(data[22]));
    mQOS_Log(8, "                       RSVP Status: %lu", static_cast<unsigned long>(data[23]));
  }
  // The shared fields are printed from the highest offset down, so subtype 3 falls through to all
  // three lines and subtype 1 prints just the last two.
  if (subtype >= 2)
    mQOS_Log(8, "                       RTT: %lu ms", static_cast<unsigned long>(RTCPGet32(data + 8)));
  mQOS_Log(8, "                       Received Octets: %lu", static_cast<unsigned long>(RTCPGet32(data + 4)));
  mQOS_Log(8, "                       Received Packets: %lu", static_cast<unsigned long>(RTCPGet32(data)));
}

}  // namespace

// Moves the iterator's own cursor. It starts again from the first packet whatever the position
// was, and leaves no current packet behind, so a caller must use FirstPacket before reading on.
void RTCPIterator::Dump() {
  if (buffer_ == nullptr) return;
  HexDump(buffer_, size_);
  mQOS_Log(8, "*******************(DUMP)*******************\n\n");
  int r = FirstPacket();
  for (unsigned long n = 1; r == 0; ++n) {
    mQOS_Log(8, "Pkt Count: %lu", n);
    switch (Type()) {
      case kRTCP_SR: {
        unsigned long ssrc = 0;
        RTCPSenderBlock s;
        mQOS_Log(8, "Pkt Type : Sender Report");
        // Reading the sender block does not advance the block index, so DumpBlocks below still
        // starts at the first report block.
        if (GetSenderReport(ssrc, s) == 0) {
          mQOS_Log(8, "   SSRC   : %lu", ssrc);
          mQOS_Log(8, "   pktCnt : %lu", static_cast<unsigned long>(s.packetCount));
          mQOS_Log(8, "   octCnt : %lu", static_cast<unsigned long>(s.octetCount));
          mQOS_Log(8, "   Secs   : %lu", static_cast<unsigned long>(s.ntpSeconds));
          mQOS_Log(8, "   Frac   : %lu", static_cast<unsigned long>(s.ntpFraction));
          mQOS_Log(8, "   RTP TS : %lu", static_cast<unsigned long>(s.rtpTimestamp));
        }
        DumpBlocks(*this);
        break;
      }
      // A receiver report without blocks shows up as its packet count line alone.
      case kRTCP_RR: DumpBlocks(*this); break;
      case kRTCP_SDES: DumpSdes(*this); break;
      case kRTCP_BYE: DumpBye(*this); break;
      case kRTCP_APP: DumpApp(*this); break;
      case -1: mQOS_Log(8, "Pkt Type : Unknown"); break;
      default: mQOS_Log(8, "Pkt Type : UNKNOWN"); break;
    }
    // Advancing comes before the separator because its result decides between a divider and the
    // end mark.
    r = NextPacket();
    mQOS_Log(8, r == 0 ? "********************************************\n\n"
                       : "*****************(END DUMP)*****************\n\n");
  }
}
