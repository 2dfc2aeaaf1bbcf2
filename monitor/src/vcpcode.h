#pragma once

// The VCP feature codes the program reads and writes by name (the standard MCCS ones and
// those of the KX series), and the picture-mode values of the gamer slots. Setting files
// carry further codes as data.
namespace VcpCode {

inline constexpr int Luminance = 0x10;
inline constexpr int InputSource = 0x60;
inline constexpr int SaveGamer = 0xD9;   // stores the picture into a gamer slot
inline constexpr int PictureMode = 0xDC; // the colour mode, the gamer slots among them
inline constexpr int VcpVersion = 0xDF;  // 0x0202 while the monitor is idle
inline constexpr int FastResponse = 0xE7;
inline constexpr int ControllerVersion = 0xE8; // the Orbdial controller's firmware
inline constexpr int Orbdial = 0xED;           // low byte its gamer slot, high byte its sync mode
inline constexpr int Blanking = 0xF6;          // 1 blanks the picture, 0 shows it

} // namespace VcpCode

// The gamer slots: the picture modes (VcpCode::PictureMode values) a setting file is previewed
// and stored into. Slot n, from 0 to Count - 1, is the picture-mode value First + n.
namespace GamerSlot {

inline constexpr int First = 24;
inline constexpr int Count = 3;

} // namespace GamerSlot
