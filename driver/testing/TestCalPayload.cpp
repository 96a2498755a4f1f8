#include "TestCalPayload.h"

#include "TRcCalBinFileBufferOut.h"
#include "UTlCrc.h"

#include <string>

std::vector<uint8_t> TestCalPayload::BytesOf(const TRcCalBinFileBufferOut& out)
{
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetLength());
}

DDrStatus TestCalPayload::Open(const TRcCalBinFileBufferOut& out)
{
    return Open(BytesOf(out));
}

DDrStatus TestCalPayload::Open(const std::vector<uint8_t>& payload)
{
    const std::string header = "MORVANE_HDR_BEGIN\n[CAL_HDR=[driverVersion=\"1\"][masterSerial=1][name=\"x\"]"
                               "[serial=[module0=1]]]\nMORVANE_HDR_END\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    const uint32_t checksum = UTlCrc().Calculate(reinterpret_cast<const signed char*>(payload.data()),
                                                 static_cast<unsigned>(payload.size()));
    for (int byte = 0; byte < 4; ++byte) {
        file.push_back(static_cast<uint8_t>(checksum >> (8 * byte)));
    }
    file.insert(file.end(), payload.begin(), payload.end());
    return in.Open(m_folder.Write("payload.cal", file));
}
