// The PC keyboard's BIOS scan codes and key words, as the keyboard service
// delivers them: the key decoder of the terminal backend makes them, the
// modules act on them (LastKeyScan of an extended key, whose character is
// 0), and the tests' double types them.
#pragma once

#include <cstdint>

namespace quentaro {

// Scan codes (the high byte of a key word).
constexpr std::uint8_t ScanEsc = 0x01;
constexpr std::uint8_t ScanBackspace = 0x0E;
constexpr std::uint8_t ScanTab = 0x0F;  // Shift+Tab is this code with character 0
constexpr std::uint8_t ScanU = 0x16;    // Alt+U is this code with character 0
constexpr std::uint8_t ScanEnter = 0x1C;
constexpr std::uint8_t ScanSpace = 0x39;
constexpr std::uint8_t ScanF1 = 0x3B;
constexpr std::uint8_t ScanF2 = 0x3C;
constexpr std::uint8_t ScanF3 = 0x3D;
constexpr std::uint8_t ScanF4 = 0x3E;
constexpr std::uint8_t ScanF10 = 0x44;
constexpr std::uint8_t ScanHome = 0x47;
constexpr std::uint8_t ScanUp = 0x48;
constexpr std::uint8_t ScanPgUp = 0x49;
constexpr std::uint8_t ScanLeft = 0x4B;
constexpr std::uint8_t ScanRight = 0x4D;
constexpr std::uint8_t ScanEnd = 0x4F;
constexpr std::uint8_t ScanDown = 0x50;
constexpr std::uint8_t ScanPgDn = 0x51;
constexpr std::uint8_t ScanIns = 0x52;
constexpr std::uint8_t ScanDel = 0x53;
constexpr std::uint8_t ScanShiftF1 = 0x54;
constexpr std::uint8_t ScanAltF4 = 0x6B;
constexpr std::uint8_t ScanCtrlLeft = 0x73;
constexpr std::uint8_t ScanCtrlRight = 0x74;
constexpr std::uint8_t ScanCtrlEnd = 0x75;
constexpr std::uint8_t ScanCtrlPgDn = 0x76;
constexpr std::uint8_t ScanCtrlHome = 0x77;
constexpr std::uint8_t ScanCtrlPgUp = 0x84;
constexpr std::uint8_t ScanF11 = 0x85;
constexpr std::uint8_t ScanF12 = 0x86;

// F1..F10, whose codes follow each other.
constexpr std::uint8_t ScanF(int n) {
  return static_cast<std::uint8_t>(ScanF1 - 1 + n);
}

// Key words: scan code in the high byte, character in the low byte.
namespace key {
constexpr std::uint16_t Extended(std::uint8_t scan) {
  return static_cast<std::uint16_t>(scan << 8);
}
constexpr std::uint16_t Esc = 0x011B;
constexpr std::uint16_t Enter = 0x1C0D;
constexpr std::uint16_t Tab = 0x0F09;
constexpr std::uint16_t ShiftTab = Extended(ScanTab);
constexpr std::uint16_t Backspace = 0x0E08;
constexpr std::uint16_t CtrlBackspace = 0x0E7F;
constexpr std::uint16_t Up = Extended(ScanUp);
constexpr std::uint16_t Down = Extended(ScanDown);
constexpr std::uint16_t Left = Extended(ScanLeft);
constexpr std::uint16_t Right = Extended(ScanRight);
constexpr std::uint16_t Home = Extended(ScanHome);
constexpr std::uint16_t End = Extended(ScanEnd);
constexpr std::uint16_t PgUp = Extended(ScanPgUp);
constexpr std::uint16_t PgDn = Extended(ScanPgDn);
constexpr std::uint16_t Ins = Extended(ScanIns);
constexpr std::uint16_t Del = Extended(ScanDel);
constexpr std::uint16_t CtrlEnd = Extended(ScanCtrlEnd);
constexpr std::uint16_t CtrlPgDn = Extended(ScanCtrlPgDn);
constexpr std::uint16_t CtrlHome = Extended(ScanCtrlHome);
constexpr std::uint16_t CtrlPgUp = Extended(ScanCtrlPgUp);
constexpr std::uint16_t AltU = Extended(ScanU);
constexpr std::uint16_t CtrlBreak = 0x0000;
constexpr std::uint16_t F1 = Extended(ScanF1);
constexpr std::uint16_t ShiftF1 = Extended(ScanShiftF1);
// F1..F10.
constexpr std::uint16_t F(int n) {
  return Extended(ScanF(n));
}
}  // namespace key

}  // namespace quentaro
