#pragma once

#include <cstdint>

// The request codes and list operations of the kernel request protocol, as
// the kernel module knows them.
namespace kmod::requests {

constexpr uint32_t AcqEndWaitFor = 0x80002000;
constexpr uint32_t ReadEeprom = 0x80002010;
constexpr uint32_t FindDevices = 0x80002020;
constexpr uint32_t GetResources = 0x80002040;
constexpr uint32_t GetVersion = 0x80002044;
constexpr uint32_t Init = 0x80002050;
constexpr uint32_t ProcessWaitFor = 0x8000205C;
constexpr uint32_t RestoreBars = 0x80002064;
constexpr uint32_t InterruptStatus = 0x8000208C;
constexpr uint32_t ReadAdvancing = 0x80002100;
constexpr uint32_t ReadFixed = 0x80002104;
constexpr uint32_t ReadDma = 0x8000210A;
constexpr uint32_t ReadWrite = 0x80002114;
constexpr uint32_t WriteAdvancing = 0x80002140;
constexpr uint32_t WriteFixed = 0x80002144;
constexpr uint32_t WriteDma = 0x80002149;
constexpr uint32_t Nop = 0x8000214C;

// The device index rides in bits 16-27 of a code sent to the single node.
constexpr uint32_t IndexMask = 0x0FFF0000;

constexpr uint32_t WriteDev = 0x0;
constexpr uint32_t ReadDevInc = 0x1;
constexpr uint32_t ReadDevFixed = 0x2;
constexpr uint32_t WriteIface = 0x3;
constexpr uint32_t ReadIface = 0x4;
constexpr uint32_t Wait1us = 0x5;
constexpr uint32_t WriteConfig = 0x8;
constexpr uint32_t ReadConfig = 0x9;

// On PCI-bridge modules a direct-window write is echoed to this bridge
// register.
constexpr uint32_t BridgeEchoRegister = 0x5C;

} // namespace kmod::requests
