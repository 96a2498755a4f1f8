#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DDrDescVar.h"
#include "MvSampRate.h"
#include "TRcDescGLT9066.h"

// The descriptor of a third-generation generator module (QNT9066, ZNT8966,
// XNT9966): the GLT9066 sections with the generator section (board
// identifier, group number, memory and segments, generation rates, FIFO
// size, section version, an option flag). Every generator variable moves
// five words up on a module of interface kind 2.
class GEnDesc : public TRcDescGLT9066
{
public:
    using GenBoardId = int32_t;

    static constexpr int32_t BoardTypeGEn = -9;

    GEnDesc(MvIface iface, MvDevType devType);

    // The maker the family enters in the descriptor factory.
    static std::unique_ptr<DDrDesc> Make(MvIface iface, MvDevType devType);

    void BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                            const DDrModel& model, const uint8_t* data, const uint16_t* words) override;
    std::string& GetEepromInfos(std::string& text) const override;
    std::string& GetEepromVersion(std::string& text) const override;
    bool IsValid() const override;
    bool IsSameVersion(const DDrDescA& other) const override;
    bool IsSupported() const override;
    bool IsOptionPresent(const MvModelOption& option) const override;
    void AddOption(const MvModelOption& option) override;
    BoardType GetBoardType() const override;
    MvFPGALinks GetFPGALinks() const override;

    int32_t GetNbrFilters() const { return m_nbrFltr.Get(); }
    int32_t GetGenMuxFactor() const { return m_genMuxFact.Get(); }
    GenBoardId GetGenType() const { return m_genType.Get(); }
    int32_t GetGenMemory() const { return m_genMemory.Get(); }
    int32_t GetGenMaxSegments() const { return m_genMaxSegs.Get(); }
    MvSampRate GetMinGenRate() const { return m_minGRate.Get(); }
    MvSampRate GetMaxGenRate() const { return m_maxGRate.Get(); }
    int32_t GetFifoSize() const { return m_fifoSz.Get(); }
    int16_t GetGenVersion() const { return m_genVersn.Get(); }
    bool GetHasNBSFDR() const { return m_nbsfdr.Get(); }

private:
    template <typename T> using Var = DDrDescVar<T>;

    Var<int8_t> m_nbrFltr;
    Var<GenBoardId> m_genType;
    Var<int32_t> m_genMuxFact;
    Var<int32_t> m_genMemory;
    Var<int32_t> m_genMaxSegs;
    Var<MvSampRate> m_minGRate;
    Var<MvSampRate> m_maxGRate;
    Var<int32_t> m_fifoSz;
    Var<int16_t> m_genVersn;
    Var<bool> m_nbsfdr;
};
