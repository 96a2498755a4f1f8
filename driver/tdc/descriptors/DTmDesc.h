#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DDrDescPCI.h"
#include "MvFPGAProg.h"
#include "MvFPGARegConf.h"
#include "MvFPGAType.h"

// The descriptor of the time-to-digital converters JR596, JR576 and JR598:
// the PCI layout with the instrument section (inputs, timing channels, logic
// devices, memory test, the 13 factory corrections), and the answers every
// part of the converter asks of its model.
class DTmDesc : public DDrDescPCI
{
public:
    static constexpr int32_t ModelJR596 = 88;
    static constexpr int32_t ModelJR576 = 89;
    static constexpr int32_t ModelJR598 = 90;
    static constexpr int32_t BoardTypeTDC = -8;
    static constexpr int32_t NbrCorrections = 13;
    static constexpr int32_t NbrLogicBlocks = 4;

    static constexpr uint32_t AcqCalibration = 0x80000000u;
    static constexpr uint32_t AcqStandard = 1;
    static constexpr uint32_t AcqTimeOfFlight = 2;

    DTmDesc(MvIface iface, MvDevType devType);
    ~DTmDesc() override;

    // The maker the family enters in the descriptor factory.
    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType);

    void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                            const DDrModel& model, const uint8_t* data, const uint16_t* words) override;
    void DecodeFromRaw(const int32_t* image) override;
    std::string& GetEepromInfos(std::string& text) const override;
    std::string& GetEepromVersion(std::string& text) const override;
    bool IsValid() const override;
    bool IsSameVersion(const DDrDescA& other) const override;
    bool IsSupported() const override;
    bool IsOptionPresent(const MvModelOption& option) const override;
    void AddOption(const MvModelOption& option) override;
    BoardType GetBoardType() const override;
    int32_t GetTdcCorrections(uint8_t* bytes, int32_t size) const override;

    int32_t GetDTmModelId() const { return m_dtmModelId; }
    uint32_t GetMemorySize() const { return m_memorySize; }
    int32_t WhichDTm() const { return m_instrType->Get() & 0x7F; }

    // The mode queries answer 0 with the value in `out` (when given), or -1
    // without writing for a model or combination that has none.
    int32_t GetModeAcqSupported(uint32_t* out) const;
    int32_t GetModeAcqDefault(uint32_t* out) const;
    int32_t GetModeReadSupported(uint32_t acqMode, uint32_t* out) const;
    int32_t GetModeLoad(uint32_t acqMode, uint32_t readModes, int32_t* out) const;
    bool GetSingleShotSupported() const;

    MvFPGAType GetlogDevType(int32_t block) const;
    MvFPGARegConf GetlogDevRegs(int32_t block) const;
    MvFPGAProg GetlogDevProg(int32_t block) const;
    int32_t GetNbrDevs(int32_t block) const;

    int8_t GetInputType() const { return m_inputType->Get(); }
    int8_t GetNbrInputs() const { return m_nbrInputs->Get(); }
    int8_t GetNbrTimings() const { return m_nbrTimings->Get(); }
    bool GetMemTest() const { return m_memTest->Get(); }
    int16_t GetDtmVersion() const { return m_dtmVersn->Get(); }
    uint8_t GetCorrection(int32_t index) const { return m_correct->Get(index); }
    void SetCorrection(int32_t index, uint8_t value) { m_correct->Set(index, value); }

private:
    template <typename T> using Var = std::unique_ptr<DDrDescVar<T>>;
    template <typename T> using Array = std::unique_ptr<DDrDescVarArray<T>>;

    int32_t m_dtmModelId = 0;
    uint32_t m_memorySize = 0;
    Var<int8_t> m_inputType;
    Var<int8_t> m_nbrInputs;
    Var<int8_t> m_nbrTimings;
    Var<int8_t> m_coupl;
    Var<int8_t> m_geneType;
    Var<int8_t> m_tbType;
    Var<int8_t> m_chIleave;
    Var<int8_t> m_trType;
    Var<int8_t> m_nbrExtTr;
    Var<bool> m_bBackup;
    Var<bool> m_pxiRegs;
    Var<bool> m_memTest;
    Array<int32_t> m_nbrDevs;
    Array<MvFPGAProg> m_devProg;
    Var<int16_t> m_dtmVersn;
    Array<uint8_t> m_correct;
    Var<int8_t> m_instrType;
    Var<MvFPGAType> m_devType[NbrLogicBlocks];
    Var<MvFPGARegConf> m_devRegs[NbrLogicBlocks];
};
