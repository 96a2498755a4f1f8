#include "CalibrationTestFiles.h"

#include "DDrStatus.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "UTlCrc.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

CalibrationTestFolder::CalibrationTestFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "mvcalXXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    folder = pattern;
}

CalibrationTestFolder::~CalibrationTestFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string CalibrationTestFolder::Path(const std::string& name) const
{
    return folder + "/" + name;
}

CalibrationBytes CalibrationHeaderBlock(const std::string& propertyText)
{
    const std::string text = "MORVANE_HDR_BEGIN\n" + propertyText + "\nMORVANE_HDR_END\n";
    return CalibrationBytes(text.begin(), text.end());
}

std::string CalibrationHeaderText(const std::string& driverVersion, int32_t masterSerial,
                                  const std::string& name)
{
    return "[CAL_HDR=[driverVersion=\"" + driverVersion + "\"][masterSerial=" + std::to_string(masterSerial) +
           "][name=\"" + name + "\"][serial=[module0=" + std::to_string(masterSerial) + "]]]";
}

CalibrationBytes& AppendLong(CalibrationBytes& bytes, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i)));
    return bytes;
}

CalibrationBytes& AppendDouble(CalibrationBytes& bytes, double value)
{
    uint64_t raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<unsigned char>(raw >> (8 * i)));
    return bytes;
}

CalibrationBytes& AppendTable(CalibrationBytes& bytes, const std::vector<std::pair<double, double>>& points)
{
    bytes.push_back(static_cast<unsigned char>(points.size()));
    for (const auto& [x, y] : points) {
        bytes.push_back(0);
        AppendDouble(bytes, x);
        AppendDouble(bytes, y);
    }
    return bytes;
}

CalibrationBytes CalibrationBytesOf(const TRcCalBinFileBufferOut& out)
{
    return CalibrationBytes(out.GetBuffer(), out.GetBuffer() + out.GetLength());
}

CalibrationBytes CalibrationFile(const CalibrationBytes& headerBlock, const CalibrationBytes& payload)
{
    const UTlCrc crc;
    const uint32_t checksum = crc.Calculate(reinterpret_cast<const signed char*>(payload.data()),
                                            static_cast<unsigned>(payload.size()));
    CalibrationBytes file = headerBlock;
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<unsigned char>(checksum >> (8 * i)));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

void WriteCalibrationBytes(const std::string& path, const CalibrationBytes& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

DDrStatus OpenCalibrationPayload(const CalibrationTestFolder& folder, const CalibrationBytes& payload,
                                 TRcCalBinFileBufferIn& in)
{
    const std::string path = folder.Path("payload.bin");
    WriteCalibrationBytes(
        path, CalibrationFile(CalibrationHeaderBlock(CalibrationHeaderText("1", 1, "x")), payload));
    return in.Open(path);
}
