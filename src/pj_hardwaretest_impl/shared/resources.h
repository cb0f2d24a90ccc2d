// The resources that several objects address and that have no generated messages.
#pragma once

#include <windows.h>

constexpr BYTE kChipSetResource = 0x82;
constexpr BYTE kModemTestResource = 0xD7;
