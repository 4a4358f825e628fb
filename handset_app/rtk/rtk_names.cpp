// The names of the process ids: 0..48 the live processes, 49..100 those
// of the platform the handset descends from (with their trailing blanks,
// which the traces print unchanged).
#include "handset_app/rtk/rtk.h"

const char* const gv_rtk_ProcessNames[kRtkNamedProcessCount] = {
    "HAU",  // 0
    "MEL",  // 1
    "CYC",  // 2
    "ENV",  // 3
    "HACD",  // 4
    "SIPTX",  // 5
    "SIPRX",  // 6
    "HSMC",  // 7
    "SAP",  // 8
    "DKBD",  // 9
    "HKBD",  // 10
    "HSC",  // 11
    "CLK",  // 12
    "ACC",  // 13
    "FMM",  // 14
    "FVMI",  // 15
    "SPE",  // 16
    "SPM",  // 17
    "SPP",  // 18
    "SPD",  // 19
    "SPS",  // 20
    "SPN",  // 21
    "SPC",  // 22
    "SPO_N",  // 23
    "SMM",  // 24
    "SPG",  // 25
    "SPI",  // 26
    "MMI",  // 27
    "STK",  // 28
    "EDP",  // 29
    "SMO",  // 30
    "SMPB",  // 31
    "SR",  // 32
    "HBAT",  // 33
    "MAT",  // 34
    "HI2C",  // 35
    "HECI",  // 36
    "SPA",  // 37
    "MEA",  // 38
    "WIFI",  // 39
    "PROV",  // 40
    "FSS",  // 41
    "MMS",  // 42
    "MMSPCI",  // 43
    "MMSMEDIA",  // 44
    "MMSNET",  // 45
    "MMSSM",  // 46
    "WCTR",  // 47
    "WNET",  // 48
    "HCAM",  // 49
    "SL8003 ",  // 50
    "L1S ",  // 51
    "TSTP ",  // 52
    "DATA_PC ",  // 53
    "PCX_SEND ",  // 54
    "KBD_IT ",  // 55
    "SMA_ACC ",  // 56
    "I2C ",  // 57
    "WUI ",  // 58
    "DIRF ",  // 59
    "ACCVIR ",  // 60
    "SERV ",  // 61
    "TATMAIN ",  // 62
    "TATRW ",  // 63
    "TATAUDIO ",  // 64
    "TATADC ",  // 65
    "TATRF ",  // 66
    "TATSIM ",  // 67
    "TATSC ",  // 68
    "TATFLASH ",  // 69
    "TAT5060X ",  // 70
    "SL3 ",  // 71
    "MIS ",  // 72
    "TD_SC ",  // 73
    "TAT ",  // 74
    "MM ",  // 75
    "KDT ",  // 76
    "AIO ",  // 77
    "KVM ",  // 78
    "RR ",  // 79
    "DSM ",  // 80
    "FAX ",  // 81
    "HIRF ",  // 82
    "GMM ",  // 83
    "CC ",  // 84
    "SS ",  // 85
    "SMS ",  // 86
    "GSMS ",  // 87
    "SMR ",  // 88
    "SM ",  // 89
    "SPB ",  // 90
    "DCM ",  // 91
    "ATP_PS ",  // 92
    "ATPCTM ",  // 93
    "OBEX ",  // 94
    "IRMC ",  // 95
    "L1A ",  // 96
    "L2M ",  // 97
    "FM ",  // 98
    "SN ",  // 99
    "MODULE_PCX\t\t",  // 100
};

const char* RtkProcessName(uint8_t pid) {
  return pid < kRtkNamedProcessCount ? gv_rtk_ProcessNames[pid] : "";
}
