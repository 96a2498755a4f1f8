#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MvFPGAType.h"
#include "TRcDescKX826.h"

// The descriptor of the second-generation generators NF866 and NF863: the
// KX826 digitizer sections with the generator section (channels, timebase,
// memory, triggers, logic devices). The generator section reuses names of
// the digitizer sections, so its items are reached through their own
// members, never by name look-up in the whole map.
class AWgDesc : public TRcDescKX826
{
public:
    static constexpr int32_t BoardTypeNF86x = -7;
    static constexpr int32_t ModelNF866 = 46;
    static constexpr int32_t ModelNF863 = 47;
    static constexpr int32_t NbrLogicBlocks = 4;

    // The items of the generator section in the order they are registered.
    enum Item : int32_t
    {
        FeType,
        NbrChan,
        Coupl,
        VarGain,
        MinFS50,
        MaxFS50,
        MinFSInf,
        MaxFSInf,
        FsSeq,
        ExtraFS,
        OffRange,
        NbrFltr,
        GenType,
        MuxFact,
        NbrBits,
        NDACsCh,
        Memory,
        TbType,
        ChIleave,
        ExtClk,
        MaxSegs,
        ZkBus,
        ExtVCO,
        OwnVCO,
        ClkSeq,
        MinGRate,
        MaxGRate,
        CommGR,
        MaxTrDel,
        NbrDacGR,
        DacGR,
        NbrTrig,
        TrCoup,
        TrSlope,
        TrClass,
        TrigRng,
        ExtClkRn,
        BBackup,
        Nf866uRg,
        NbrDevs,
        DevType0,
        DevRegs0,
        DevType1,
        DevRegs1,
        DevType2,
        DevRegs2,
        DevType3,
        DevRegs3,
        DevProg,
        FifoSz,
        AwgVersn,
        CalConst,
        NbrItems
    };

    AWgDesc(MvIface iface, MvDevType devType);
    ~AWgDesc() override;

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

    // The value of an element of an item, with the item's sign (8-bit and
    // 16-bit items are signed, 1-bit and 4-bit ones are not); 0 outside it.
    int32_t Get(Item item, int32_t element = 0) const;
    void Set(Item item, int32_t value, int32_t element = 0);
    // The variable of an item: its name, place and size.
    const DDrDescVarA& Var(Item item) const { return *m_items.at(static_cast<size_t>(item)); }

    MvFPGAType GetDevType(int32_t block) const;
    int32_t GetDevRegs(int32_t block) const;
    int32_t GetDevProg(int32_t block) const { return Get(DevProg, block); }
    int32_t GetNbrDevs(int32_t block) const { return Get(NbrDevs, block); }

private:
    void BuildGeneratorBase();
    void BuildNF86x(int32_t modelId);

    std::vector<std::unique_ptr<DDrDescVarA>> m_items;
};
