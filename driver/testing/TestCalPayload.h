#pragma once

#include "TRcCalBinFileBufferIn.h"
#include "TestTempFolder.h"

#include <cstdint>
#include <vector>

class TRcCalBinFileBufferOut;

// The bytes a part saved, read back as the payload of a calibration file
// (header, checksum, payload) written to a temporary folder.
class TestCalPayload
{
public:
    // The status of opening the file.
    DDrStatus Open(const TRcCalBinFileBufferOut& out);
    DDrStatus Open(const std::vector<uint8_t>& payload);

    static std::vector<uint8_t> BytesOf(const TRcCalBinFileBufferOut& out);

    TRcCalBinFileBufferIn in;

private:
    TestTempFolder m_folder;
};
