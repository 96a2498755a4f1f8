#pragma once

#include "HW_Control.h"
#include "TestKmodRig.h"

#include <filesystem>
#include <string>
#include <vector>

// One modelled module behind the kernel module's stand-in, reached through
// its bus driver as the product reaches it, with its register set: its main
// CPLD chain on the bridge's register 0x6C and nine front-end chains on the
// mezzanine JTAG control register. Files go to a fresh folder.
class CpldTestRig
{
public:
    CpldTestRig();
    ~CpldTestRig();

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string Write(const std::string& name, const std::string& text) const;
    pcimodel::JtagChain& MainChain() { return rig.modules[0]->MainJtag(); }
    pcimodel::JtagChain& FrontEndChain(uint32_t device) { return rig.modules[0]->FrontEndJtag(device); }
    // List requests the module served so far.
    size_t ListRequests() const;
    void FailListRequest(uint32_t skip);

    TestKmodRig rig;
    TestKmodDevice& device;
    HW_Control control;
    std::filesystem::path folder;
};

// The bytes of an own ".vme" file: the header, the compression byte, then
// what the test appends.
struct OwnVme
{
    explicit OwnVme(uint8_t compression = 0xF2);
    OwnVme& Byte(uint8_t value);
    OwnVme& Bytes(std::initializer_list<uint8_t> values);
    OwnVme& Word(uint16_t value);

    std::vector<uint8_t> bytes;
};
