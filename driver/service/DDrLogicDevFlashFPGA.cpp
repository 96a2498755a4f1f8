#include "DDrLogicDevFlashFPGA.h"

#include "DDrLogicDevFlashRegisters.h"
#include "MvStatusCodes.h"
#include "UTlFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace flash_fpga_detail {

constexpr uint32_t FpgaLoadCommand = 0x02000000;
constexpr uint32_t FpgaZoneShift = 28;
constexpr uint32_t FpgaWaitsForTableBit = 1u << 0;
constexpr uint32_t FpgaLoadResultBits = 7u << 4;
constexpr uint32_t FpgaLoadEndBits = 3u << 5;
constexpr uint32_t FpgaHeaderSearchBytes = 1000;
constexpr int32_t FpgaLoadWait = 1000;

// Whether both names lead to one file, whatever the spelling, link or second
// name.
bool NameTheSameFile(const char* first, const char* second)
{
    struct stat one
    {
    };
    struct stat other
    {
    };
    return ::stat(first, &one) == 0 && ::stat(second, &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

} // namespace flash_fpga_detail

using namespace flash_fpga_detail;

DDrLogicDevFlashFPGA::DDrLogicDevFlashFPGA(DDrDevProgress& progress, DDrLogicDevFlashRegisters* registers)
    : DDrLogicDevFlashStorage(progress, registers, 1)
{}

DDrLogicDevFlashFPGA::~DDrLogicDevFlashFPGA() = default;

int32_t DDrLogicDevFlashFPGA::LocationToZone(int32_t location, uint32_t block) const
{
    return static_cast<int32_t>(static_cast<int64_t>(location) + 7 * static_cast<int64_t>(block) - 8);
}

bool DDrLogicDevFlashFPGA::IsOwnZone(int32_t zone) const
{
    return zone >= 0 && zone <= 13;
}

uint32_t DDrLogicDevFlashFPGA::RemainingBytes() const
{
    return m_file == nullptr ? DDrLogicDevFlashStorage::RemainingBytes() : m_fileRemaining;
}

void DDrLogicDevFlashFPGA::SetDataObject(UTlFile& file, uint32_t bytes)
{
    m_file = &file;
    m_fileRemaining = bytes;
}

uint32_t DDrLogicDevFlashFPGA::GetDataFromObject(uint8_t* buffer, uint32_t bytes)
{
    if (m_file == nullptr) {
        return DDrLogicDevFlashStorage::GetDataFromObject(buffer, bytes);
    }
    const uint32_t count = std::min(bytes, m_fileRemaining);
    const uint32_t got = count == 0 ? 0 : m_file->fread(buffer, 1, count);
    std::fill(buffer + got, buffer + count, uint8_t{0xFF});
    m_fileRemaining -= count;
    return count;
}

uint32_t DDrLogicDevFlashFPGA::DataToObject(const uint8_t* buffer, uint32_t bytes)
{
    if (m_file == nullptr) {
        return DDrLogicDevFlashStorage::DataToObject(buffer, bytes);
    }
    const uint32_t count = std::min(bytes, m_fileRemaining);
    if (count > 0 && m_file->fwrite(buffer, 1, count) != count) {
        m_fileWriteFailed = true;
    }
    m_fileRemaining -= count;
    return m_fileRemaining;
}

uint32_t DDrLogicDevFlashFPGA::RemoveHeader(UTlFile& file)
{
    uint32_t run = 0;
    for (uint32_t read = 1; read <= FpgaHeaderSearchBytes; ++read) {
        const int byte = file.fgetc();
        if (byte == EOF) {
            return 0;
        }
        run = byte == 0xFF ? run + 1 : 0;
        if (read >= 5 && run >= 4) {
            return read;
        }
    }
    return 0;
}

DDrStatus DDrLogicDevFlashFPGA::WriteZone(int32_t fpga, int32_t configuration, UTlFile& file)
{
    uint32_t size = 0;
    if (const DDrStatus status = LocationSizeInBytes(configuration, &size, static_cast<uint32_t>(fpga));
        status.GetSeverity() > 1) {
        return status;
    }
    const int32_t zone = LocationToZone(configuration, static_cast<uint32_t>(fpga));
    SetDataObject(file, size);
    int32_t code = InternalWriteZone(zone);
    if (code == MORVANE_ERROR_FLASH_WRITE) {
        if (const DDrStatus status = UpdateTranslationTable(); status.GetSeverity() > 1) {
            m_file = nullptr;
            return status;
        }
        file.fseek(0, SEEK_SET);
        RemoveHeader(file);
        SetDataObject(file, size);
        code = InternalWriteZone(zone);
    }
    m_file = nullptr;
    if (IsErrorCode(code)) {
        return code;
    }
    file.fseek(0, SEEK_SET);
    const uint32_t header = RemoveHeader(file);
    const uint32_t total = file.size();
    const uint32_t data = std::min(total > header ? total - header : 0, size);
    std::vector<uint8_t> image(data);
    file.fseek(static_cast<int32_t>(header), SEEK_SET);
    const uint32_t got = data == 0 ? 0 : file.fread(image.data(), 1, data);
    std::vector<int32_t> back((size + 3) / 4);
    DDrLogicDevFlashStorage::SetDataObject(back.data(), size);
    if (const int32_t read = InternalReadZone(zone); IsErrorCode(read)) {
        return read;
    }
    std::vector<uint8_t> bytes(size);
    for (uint32_t k = 0; k < size; ++k) {
        bytes[k] = static_cast<uint8_t>(static_cast<uint32_t>(back[k / 4]) >> (8 * (k % 4)));
    }
    if (got != data || !std::equal(image.begin(), image.end(), bytes.begin())) {
        return AtLeastCode(code, MORVANE_ERROR_FLASH_WRITE);
    }
    return code;
}

DDrStatus DDrLogicDevFlashFPGA::ReadZone(int32_t fpga, int32_t configuration, UTlFile& file)
{
    uint32_t size = 0;
    if (const DDrStatus status = LocationSizeInBytes(configuration, &size, static_cast<uint32_t>(fpga));
        status.GetSeverity() > 1) {
        return status;
    }
    SetDataObject(file, size);
    m_fileWriteFailed = false;
    const int32_t code = InternalReadZone(LocationToZone(configuration, static_cast<uint32_t>(fpga)));
    m_file = nullptr;
    // A zone that did not reach the file (a full disk) is not read into it.
    if (m_fileWriteFailed && !IsErrorCode(code)) {
        return file.GetFailureAsMorvaneError();
    }
    return code;
}

DDrStatus DDrLogicDevFlashFPGA::EraseZone(int32_t fpga, int32_t configuration)
{
    const int32_t zone = LocationToZone(configuration, static_cast<uint32_t>(fpga));
    int32_t code = InternalEraseZone(zone);
    if (code == MORVANE_ERROR_FLASH_WRITE) {
        if (const DDrStatus status = UpdateTranslationTable(); status.GetSeverity() > 1) {
            return status;
        }
        code = InternalEraseZone(zone);
    }
    return code;
}

DDrStatus DDrLogicDevFlashFPGA::EraseFlash(uint32_t fpga, uint32_t configuration)
{
    return EraseZone(static_cast<int32_t>(fpga), static_cast<int32_t>(configuration));
}

DDrStatus DDrLogicDevFlashFPGA::LoadFlash(const char* fileName, uint32_t fpga, uint32_t configuration)
{
    if (fileName == nullptr) {
        return VI_ERROR_PARAMETER3;
    }
    UTlFile file(true);
    // Only a regular file is an image: a folder opened here and read as an
    // image without data, and a pipe held the load until a writer came.
    if (!file.OpenRegularForReading(fileName, "rb")) {
        // The file's own failure: the process-wide record may already hold
        // another thread's read, a success.
        return file.GetFailureAsMorvaneError();
    }
    uint32_t size = 0;
    if (const DDrStatus status = LocationSizeInBytes(static_cast<int32_t>(configuration), &size, fpga);
        status.GetSeverity() > 1) {
        file.fclose();
        return status;
    }
    if (size == 0) {
        file.fclose();
        return MORVANE_ERROR_FLASH_FAILURE;
    }
    const uint32_t header = RemoveHeader(file);
    const uint32_t total = file.size();
    if (header == 0 || total - std::min(total, header) > size) {
        file.fclose();
        return MORVANE_ERROR_NO_DATA;
    }
    file.fseek(static_cast<int32_t>(header), SEEK_SET);
    const int32_t code =
        WriteZone(static_cast<int32_t>(fpga), static_cast<int32_t>(configuration), file).GetCode();
    file.fclose();
    if (IsErrorCode(code)) {
        return code;
    }
    char copyName[64];
    std::snprintf(copyName, sizeof(copyName), "FPGA%luConfiguration%lu.bin", static_cast<unsigned long>(fpga),
                  static_cast<unsigned long>(configuration));
    // An image under the copy's name would be lost to the copy, and the
    // instrument's next module, which loads the same file, would take the
    // zone's bytes for its image: that copy is skipped.
    if (NameTheSameFile(fileName, copyName)) {
        return code;
    }
    UTlFile copy(false);
    if (!copy.fopen(copyName, "wb")) {
        return code;
    }
    int32_t read = ReadZone(static_cast<int32_t>(fpga), static_cast<int32_t>(configuration), copy).GetCode();
    // The last of the copy goes out at its close, which a full disk may
    // refuse alone: a copy cut short is no copy of the zone.
    if (copy.fclose() != 0 && !IsErrorCode(read)) {
        read = copy.GetFailureAsMorvaneError();
    }
    return IsErrorCode(read) ? read : code;
}

DDrStatus DDrLogicDevFlashFPGA::ProgramFPGA(uint32_t fpga, uint32_t configuration)
{
    return InternalProgram(static_cast<uint32_t>(LocationToZone(static_cast<int32_t>(configuration), fpga)),
                           fpga);
}

DDrStatus DDrLogicDevFlashFPGA::InternalProgram(uint32_t zone, uint32_t)
{
    DDrLogicDevFlashRegisters& registers = Registers();
    uint32_t control = 0;
    int32_t code = registers.ReadCntrlRegister(&control).GetCode();
    if ((control & FpgaWaitsForTableBit) != 0) {
        return MORVANE_ERROR_FLASH_EMPTY;
    }
    if (const int32_t check = CheckZone(static_cast<int32_t>(zone)); check != 0) {
        return check;
    }
    uint32_t readBack = 0;
    // The end bits of the load before stay set until a command reaches the
    // controller: after a command that may not have, the poll would find
    // that load's end.
    const DDrStatus sent =
        registers.WriteToProcComSoftRegister(zone << FpgaZoneShift | FpgaLoadCommand, &readBack);
    if (sent.GetSeverity() > 1) {
        return AtLeastCode(code, sent.GetCode());
    }
    if ((readBack & FpgaLoadResultBits) != 0) {
        code = AtLeastCode(code, MORVANE_ERROR_FLASH_FAILURE);
    }
    registers.SleepAWhile(312500);
    uint32_t value = 1;
    if (registers.WaitCtrlRegisterValue(FpgaLoadEndBits, &value, FpgaLoadWait) && !registers.IsSimulated()) {
        return AtLeastCode(code, CheckAutoloadStatus(value).GetCode());
    }
    return AtLeastCode(code, MORVANE_ERROR_FLASH_ACCESS_TIMEOUT);
}
