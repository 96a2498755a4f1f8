#pragma once

#include <cstdint>

// The part type of an FPGA logic device. Types above 12 (the Virtex-4 parts)
// have power and local-reset control.
enum MvFPGAType : int32_t
{
    MvFPGATypeXCV400E = 0,
    MvFPGATypeXCV600E = 1,
    MvFPGATypeXC2V250 = 2,
    MvFPGATypeXC2V500 = 3,
    MvFPGATypeXC2V1000 = 4,
    MvFPGATypeXC2V3000 = 5,
    MvFPGATypeXC2V6000 = 6,
    MvFPGATypeXC2VP7 = 7,
    MvFPGATypeXC2VP20 = 8,
    MvFPGATypeXC2VP30 = 9,
    MvFPGATypeXC2VP40 = 10,
    MvFPGATypeXC2VP50 = 11,
    MvFPGATypeXC2VP70 = 12,
    MvFPGATypeXC4VFX100 = 13,
    MvFPGATypeXC4VSX55 = 14,
    MvFPGATypeXC4VFX140 = 15,
};
