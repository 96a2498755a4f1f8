#pragma once

#include "DDrFpgaFirmware.h"
#include "DDrFpgaFirmwareGeneric.h"
#include "DDrSettlingTime.h"
#include "TRcDDr2Registers.h"

#include <memory>
#include <span>
#include <vector>

class HW_Reg32Bit;
class HW_RegInd32Bit;
class HW_RegisterA;
class TRcDescBoardA;

// What the two FPGAs of the GLT VME boards share: 256 direct read-write
// registers at 0x2000 + 0x400 n + 4 i (n the FPGA number; the upper 128 are
// the user registers), and the design's table of named registers, direct
// ones and paged ones. A paged register k (32 to 127) of page p is reached
// by writing p into the page selector (direct register 9), accessing direct
// register 128 + k, and writing 0 back.
class DDrFpgaFirmwareGlt : public DDrFpgaFirmware, public TRcDDr2Registers
{
public:
    static constexpr int32_t NbrDirectRegs = 256;
    static constexpr int32_t NbrUserRegs = 128;
    static constexpr int32_t PageSelectorNumber = 9;
    static constexpr int32_t FirstPagedNumber = 32;
    static constexpr int32_t LastPagedNumber = 127;
    static constexpr int32_t DirectOnly = -1;
    static constexpr uint32_t DcmSettling = 300000;
    // The identifier's generation and version fields.
    static constexpr uint32_t GenerationMask = 0xF0000;
    static constexpr uint32_t VersionMask = 0xFFFF;

    // One row of a design's register table.
    struct Row
    {
        const char* name;
        // DirectOnly for a direct register.
        int32_t page;
        int32_t number;
        // Present only on a board with the second digitizer mezzanine.
        bool secondMezzanine;
    };

    ~DDrFpgaFirmwareGlt() override;

    // MORVANE_ERROR_NOT_SUPPORTED outside the 256 direct registers.
    DDrStatus LogicDeviceIO(int32_t reg, int32_t count, int32_t* data, int32_t readWrite, int32_t modifier,
                            bool absolute) override;
    int32_t GetNbrUserRegs() const override { return NbrUserRegs; }
    // The firmware's identifier: generation 0 from version 1536 on,
    // generations 1 and 2 from version 256 on, none other.
    bool IsSupported() override;
    DDrStatus Init(HW_ListExec& list) override;

    // Resets and locks the design's clock managers through the caller's
    // list; the time they need to settle.
    virtual DDrSettlingTime ConfigureDCM(HW_ListExec& list, int32_t mode) = 0;
    virtual DDrStatus CheckDCM() = 0;

    // Direct registers 0 to 31, else null.
    HW_Reg32Bit* GetDirectRegP(int32_t number) const;
    // The paged register k (32 to 127) of page p of the design's table, else
    // null.
    HW_RegInd32Bit* GetIndirectRegP(int32_t number, int32_t page) const;
    // The DcmCS value the last ConfigureDCM read.
    uint32_t GetDcmStatus() const { return m_dcmStatus; }
    const TRcDescBoardA& GetDesc() const { return m_desc; }

protected:
    // `rows` is the design's register table by row; the identifier is read
    // from the register of row `idRow`.
    DDrFpgaFirmwareGlt(const TRcDescBoardA& desc, HW_Control* control, int32_t fpgaNbr, const char* prefix,
                       std::span<const Row> rows, int32_t idRow);

    // The register of a table row, null for an absent one.
    HW_RegisterA* GetRow(int32_t row) const;
    HW_RegisterA& Reg(int32_t row) const { return *GetRow(row); }
    // Reads DcmCS once in a list of the given name, for the register log.
    DDrStatus ReadDcm(const char* listName, int32_t dcmRow);

    const TRcDescBoardA& m_desc;
    uint32_t m_dcmStatus = 0;

private:
    DDrFpgaFirmwareGeneric m_direct;
    std::vector<std::unique_ptr<HW_RegInd32Bit>> m_paged;
    std::vector<HW_RegisterA*> m_rows;
    int32_t m_idRow;
};
