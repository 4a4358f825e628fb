// Card files for the board's SIM interface (tools/run-handset --sim-card).
#pragma once

#include <string>

namespace handset_testing {

// A card without a PIN whose ADN holds two names and FDN one.
inline constexpr const char* kCardWithNames =
    "chv1 1234 enabled=0\n"
    "puk1 12345678\n"
    "chv2 5678\n"
    "puk2 87654321\n"
    "mf 3F00 characteristics=13\n"
    "ef 2FE2 parent=3F00 size=10 read=0 update=F data=98940000000000000010\n"
    "df 7F10 parent=3F00 characteristics=13\n"
    "ef 6F3A parent=7F10 structure=linear record=28 records=10 read=1 update=1 "
    "data=416E6E61FFFFFFFFFFFFFFFFFFFF03811417FFFFFFFFFFFFFFFFFFFF"
    "426F62FFFFFFFFFFFFFFFFFFFFFF03812143FFFFFFFFFFFFFFFFFFFF\n"
    "ef 6F3B parent=7F10 structure=linear record=28 records=5 read=1 update=2 "
    "data=436172FFFFFFFFFFFFFFFFFFFFFF03819999FFFFFFFFFFFFFFFFFFFF\n"
    "ef 6F3C parent=7F10 structure=linear record=176 records=10 read=1 update=1 data=00\n"
    "ef 6F40 parent=7F10 structure=linear record=28 records=2 read=1 update=1\n"
    "ef 6F42 parent=7F10 structure=linear record=56 records=2 read=1 update=1\n"
    "ef 6F43 parent=7F10 size=2 read=1 update=1 data=FFFF\n"
    "ef 6F47 parent=7F10 structure=linear record=30 records=5 read=1 update=1\n"
    "df 7F20 parent=3F00 characteristics=13\n"
    "ef 6F05 parent=7F20 size=4 read=0 update=1 data=01FFFFFF\n"
    "ef 6F07 parent=7F20 size=9 read=1 update=4 data=082926010000000010\n"
    "ef 6F20 parent=7F20 size=9 read=1 update=1 data=FFFFFFFFFFFFFFFF07\n"
    "ef 6F30 parent=7F20 size=24 read=1 update=1\n"
    "ef 6F31 parent=7F20 size=1 read=1 update=4 data=0A\n"
    "ef 6F37 parent=7F20 size=3 read=1 update=2 data=000000\n"
    "ef 6F38 parent=7F20 size=9 read=1 update=4 data=FF3FFF0F0F0000003F\n"
    "ef 6F39 parent=7F20 structure=cyclic record=3 records=5 read=1 update=1 increase=1\n"
    "ef 6F3E parent=7F20 size=4 read=1 update=4 data=FFFFFFFF\n"
    "ef 6F3F parent=7F20 size=4 read=1 update=4 data=FFFFFFFF\n"
    "ef 6F41 parent=7F20 size=5 read=1 update=2 data=FFFFFF0000\n"
    "ef 6F46 parent=7F20 size=17 read=0 update=4 data=014F5256455820544553542053494DFFFF\n"
    "ef 6F74 parent=7F20 size=16 read=1 update=1\n"
    "ef 6F78 parent=7F20 size=2 read=1 update=4 data=0001\n"
    "ef 6F7B parent=7F20 size=12 read=1 update=1 data=FFFFFFFFFFFFFFFFFFFFFFFF\n"
    "ef 6F7E parent=7F20 size=11 read=1 update=1 data=FFFFFFFF00F110FFFE0001 invalidate=1 rehabilitate=1\n"
    "ef 6FAD parent=7F20 size=3 read=0 update=4 data=000000\n"
    "ef 6FAE parent=7F20 size=1 read=0 update=F data=02\n";

// `card` whose EF SMS names the profile identity that tools/run-handset
// keeps as the card the handset saw last, so that the handset keeps its
// own Wi-Fi profiles and joins its network with this card in.
inline std::string WithProfileIdentity(std::string card) {
  const std::string sms = "ef 6F3C parent=7F10 structure=linear record=176 records=10 read=1 update=1 data=00";
  const size_t at = card.find(sms);
  if (at != std::string::npos) card.insert(at + sms.size(), "F00D10044C414231");
  return card;
}

}  // namespace handset_testing
