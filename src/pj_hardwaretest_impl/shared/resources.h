// The phone's resources that several objects address with hand-built messages.
#pragma once

#include <windows.h>

constexpr BYTE kApeTestResource = 0x58;
constexpr BYTE kChipSetResource = 0x82;
constexpr BYTE kModemTestResource = 0xD7;
