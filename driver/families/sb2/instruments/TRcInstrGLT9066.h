#pragma once

#include "TRcInstrKX858.h"

#include <memory>

class TRcBoardGLT9066;
class TRcBoardGenerationA;
class TRcInstrAcqGLT;
class TRcInstrReadGLT;
class TRcMezzIOSetup;

// The instrument of the GLT9066 modules: the KX858 instrument with the
// engines and the reader of the modes only this family has (internal FPGA
// memory, DDR2 memory, the QW1066 single and continuous FIFO), the loading
// of every module's calibration from its second EEPROM at initialisation,
// and the refusal of acquisitions and calibrations while the mezzanine I/O
// forces the clocks.
class TRcInstrGLT9066 : public TRcInstrKX858
{
public:
    explicit TRcInstrGLT9066(const DDrInstrId& identifier);
    ~TRcInstrGLT9066() override;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

    DDrStatus MvDrv_calibrate(int32_t type, int32_t channel, int32_t flags) override;
    // The mezzanine I/O acquisition of a module ("MEZZIO..." names); any
    // other device goes to the base.
    DDrStatus MvDrv_logicDeviceIO(char* device, int32_t registerId, int32_t count, int32_t* values,
                                  int32_t readWrite, int32_t modifier, bool internal) override;
    // The ten coefficients of an ADC's look-up polynomial in the second
    // EEPROM, through the internal entry only; the arguments by position
    // are the size of the values in bytes, the direction (1 writes) and
    // the flags.
    DDrStatus MvDrv_logicDeviceIoReal32(char* device, int32_t registerId, int32_t count, float* values,
                                        int32_t sizeBytes, int32_t direction, int32_t flags,
                                        bool internal) override;
    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool skipChecks) override;
    DDrStatus Init_Child(const DDrInstrOptions& options, bool flag) override;
    DDrStatus AcquisitionStart(int32_t mode, int32_t flags, int32_t parameters, int32_t reserved,
                               bool internalStart) override;
    TRcInstrAcq* GetInstrAcqP(const TRcAcqSetup& acq, const UTlVar::Status& view) const override;
    TRcInstrRead* GetInstrReadP(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                const MvReadDataMode& readMode) const override;

protected:
    // The forced clocks of a module that only generates: its generation
    // loaded with the current setup and its clock on, without a start; the
    // setup is marked loaded.
    virtual DDrStatus MezzIOGenerationLoad(TRcBoardGenerationA& generation, TRcInstrSetup& setup);

private:
    // Whether the master's mezzanine I/O forces the clocks.
    bool MezzIOInUse() const;
    // The argument checks of a mezzanine I/O request; the count per ADC.
    DDrStatus CheckMezzIORequest(const TRcMezzIOSetup& mezzIO, bool dual, int32_t registerId, int32_t& count,
                                 const int32_t* values, int32_t readWrite, int32_t modifier) const;
    // Starts the forced clocks, or checks that something runs to give them.
    DDrStatus MezzIOClocksOn(TRcBoardGLT9066& board, bool forced);
    void MezzIOClocksOff(TRcBoardGLT9066& board, bool forced);

    std::unique_ptr<TRcInstrAcq> m_internalEngine;
    std::unique_ptr<TRcInstrAcq> m_ddr2Engine;
    std::unique_ptr<TRcInstrAcq> m_fifoEngine;
    std::unique_ptr<TRcInstrAcq> m_fifoContEngine;
    std::unique_ptr<TRcInstrReadGLT> m_reader;
};
