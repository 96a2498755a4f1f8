#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;

// A fresh temporary folder, removed with everything in it.
class CalibrationTestFolder
{
public:
    CalibrationTestFolder();
    ~CalibrationTestFolder();
    CalibrationTestFolder(const CalibrationTestFolder&) = delete;
    CalibrationTestFolder& operator=(const CalibrationTestFolder&) = delete;

    std::string Path(const std::string& name) const;

private:
    std::string folder;
};

using CalibrationBytes = std::vector<unsigned char>;

// Little-endian values appended to a byte image, as a calibration file
// holds them.
CalibrationBytes& AppendLong(CalibrationBytes& bytes, int32_t value);
CalibrationBytes& AppendDouble(CalibrationBytes& bytes, double value);
// A correction table as a file holds it: the point count, then per point
// the flag 0 (no record), the key and the value.
CalibrationBytes& AppendTable(CalibrationBytes& bytes, const std::vector<std::pair<double, double>>& points);

// The header block of a calibration file holding the given property text.
CalibrationBytes CalibrationHeaderBlock(const std::string& propertyText);

// A complete header property text with the three values the reader needs.
std::string CalibrationHeaderText(const std::string& driverVersion, int32_t masterSerial,
                                  const std::string& name);

CalibrationBytes CalibrationBytesOf(const TRcCalBinFileBufferOut& out);

// Header block, the little-endian CRC-32 of the payload, the payload.
CalibrationBytes CalibrationFile(const CalibrationBytes& headerBlock, const CalibrationBytes& payload);

void WriteCalibrationBytes(const std::string& path, const CalibrationBytes& bytes);

// Writes a calibration file of the payload into the folder and opens it; the
// buffer then stands at the payload's first byte.
DDrStatus OpenCalibrationPayload(const CalibrationTestFolder& folder, const CalibrationBytes& payload,
                                 TRcCalBinFileBufferIn& in);
