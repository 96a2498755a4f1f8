#pragma once

#include "UTlSetupBase.h"
#include "UTlStamp.h"
#include "UTlTimer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class DDrBoardId;
class DDrStatus;
class GEnChannelSetup;
class GEnTimebaseSetup;
class TRcAcqSetup;
class TRcAveragerSetupA;
class TRcAveragerSetupBrisa;
class TRcAveragerSetupHQxxx;
class TRcBoard;
class TRcBoardConfA;
class TRcChannelCntrlA;
class TRcChannelSetup;
class TRcFCounterSetup;
class TRcInstrGenSetups;
class TRcLUVSetup;
class TRcMezzIOSetup;
class TRcReadSetup;
class TRcSupportCntrl;
class TRcSupportSetup;
class TRcTbSetup;
class TRcTriggerSetup;
class TRcZkbusSetup;
class UTlAttrList;

// Every setup of one instrument for one setup type: the acquisition, read,
// channel-combination, timebase, trigger and counter setups and, per module,
// its support, sync-bus, mezzanine I/O, channel and trigger-input channel
// setups. Update recomputes them all in order and tells whether the new
// values must reach the hardware at once; the board parts read the
// coherent values of the setups of their own module.
class TRcInstrSetup
{
public:
    static constexpr uint32_t MaxBoards = 20;

    // 0 the values reach the hardware at the next start; 1 they must be
    // loaded now.
    enum ApplyType : int32_t
    {
        ApplyAtStart = 0,
        ApplyNow = 1,
    };

    // Builds every setup from the modules, or nothing: more than MaxBoards
    // modules, none, or a master out of them are refused.
    static DDrStatus Create(UTlAttrList& attrList, TRcBoard* const* boards, uint32_t nbrBoards,
                            uint32_t masterIndex, const TRcBoardConfA* boardConf,
                            const UTlSetupBase::Visibility& visibility,
                            std::unique_ptr<TRcInstrSetup>& setup);
    TRcInstrSetup(const TRcInstrSetup&) = delete;
    TRcInstrSetup& operator=(const TRcInstrSetup&) = delete;
    virtual ~TRcInstrSetup();

    DDrStatus Update(bool acqRunning, bool genRunning, bool skipFirmware, ApplyType& apply);
    // The modules were initialised again, their link's PLL on the reference
    // of the initialisation: the next initialisation's end or update writes
    // the setup's rate.
    void RenewLinkRates();
    // Writes the setup's rate on every module whose link lost it, once the
    // modules are initialised.
    DDrStatus WritePendingLinkRates();
    void Copy(const TRcInstrSetup& other);
    // Brings a calibration setup into the user setup's state; nothing
    // without another setup.
    void SetInSameState(const TRcInstrSetup* other);
    void SaveSetup();
    void BackAnnotate();
    // After a full load.
    void SetHasBeenLoaded();
    // Marks the setup changed: the next start loads it whole.
    void SetChanged() { m_changeStamp.Update(); }
    bool IsDirty() const { return m_loadStamp.IsOlderThan(m_changeStamp); }
    // The stamp of the last change: every later change makes it older.
    const UTlStamp& GetChangeStamp() const { return m_changeStamp; }
    bool IsOlderThan(const TRcInstrSetup& other) const
    {
        return m_changeStamp.IsOlderThan(other.m_changeStamp);
    }
    bool IsVisible() const { return m_visibility.GetLevel() == UTlSetupBase::Visibility::Publish; }
    // The duration of the full loads, of the settling sleeps after them and
    // of the capture adjustments a load runs after restarting the clock.
    UTlTimer& GetLoadTimer() { return m_loadTimer; }
    UTlTimer& GetSettlingTimer() { return m_settlingTimer; }
    UTlTimer& GetTorAdjustTimer() { return m_torAdjustTimer; }

    // The setup of an internal channel of the module; a negative channel
    // gives the module's trigger-input channel setup. Null when there is
    // none.
    TRcChannelSetup* GetSetupOfChannel_IntNb(const DDrBoardId& board, int32_t channel) const;
    GEnChannelSetup* GetSetupOfGEnChannel_IntNb(const DDrBoardId& board, int32_t channel) const;
    // Null unless the master module is a generator.
    GEnTimebaseSetup* GetGEnTimebaseSetup() const;
    // Always present.
    TRcAcqSetup& GetAcqSetup() const { return *m_acqSetup; }
    TRcTriggerSetup& GetTrigSetup() const { return *m_trigSetup; }
    TRcLUVSetup& GetLUVSetup() const { return *m_luvSetup; }
    TRcReadSetup* GetReadSetup() const { return m_readSetup.get(); }
    // Null for the timebase types without one.
    TRcTbSetup* GetTbSetup() const { return m_tbSetup; }
    // The averager setup when it is of that class, else null.
    TRcAveragerSetupHQxxx* GetSetupOfAveragerHQxxx() const;
    TRcAveragerSetupBrisa* GetSetupOfAveragerBrisa() const;
    // Null unless the master has a frequency counter.
    TRcFCounterSetup* GetFCounterSetup() const { return m_fcounterSetup; }
    // Null for a module out of the instrument.
    TRcSupportSetup* GetSupportSetup(const DDrBoardId& board) const;
    TRcZkbusSetup* GetZkbusSetup(const DDrBoardId& board) const;
    TRcMezzIOSetup* GetMezzIOSetup(const DDrBoardId& board) const;
    uint32_t GetNbrBoards() const { return m_nbrBoards; }

protected:
    TRcInstrSetup();
    // A derived setup that owns its components elsewhere brings its own.
    void SetGenSetups(std::unique_ptr<TRcInstrGenSetups> genSetups);

    // Set by the derived setup that owns its components elsewhere.
    uint32_t m_nbrBoards = 0;
    TRcAcqSetup* m_acqSetup = nullptr;
    TRcTriggerSetup* m_trigSetup = nullptr;
    TRcLUVSetup* m_luvSetup = nullptr;
    TRcTbSetup* m_tbSetup = nullptr;
    TRcFCounterSetup* m_fcounterSetup = nullptr;
    std::array<TRcSupportSetup*, MaxBoards> m_supportSetups{};
    std::array<TRcZkbusSetup*, MaxBoards> m_zkbusSetups{};
    std::array<TRcChannelSetup*, MaxBoards> m_trigInputSetups{};
    // Per module, by internal channel number; sized from the module's count.
    std::array<std::vector<TRcChannelSetup*>, MaxBoards> m_channelSetups{};

private:
    // What the aggregate owns of one module's setups, and the parts it
    // reaches.
    struct ModuleSetups
    {
        ModuleSetups();
        ModuleSetups(ModuleSetups&&) noexcept;
        ~ModuleSetups();

        TRcBoard* board = nullptr;
        std::unique_ptr<TRcZkbusSetup> zkbus;
        std::unique_ptr<TRcSupportSetup> support;
        std::unique_ptr<TRcMezzIOSetup> mezzIO;
        TRcSupportCntrl* supportCntrl = nullptr;
        std::vector<std::unique_ptr<TRcChannelSetup>> channels;
        std::vector<TRcChannelCntrlA*> channelCntrls;
        std::unique_ptr<TRcChannelSetup> trigInput;
        // The module refused the last write of the link's PLL reference, or
        // was initialised again since: the rate is the setup's all the same,
        // so the next update, or the end of an initialisation, writes it
        // again.
        bool linkRatePending = false;
    };

    TRcInstrSetup(UTlAttrList& attrList, TRcBoard* const* boards, uint32_t nbrBoards, uint32_t masterIndex,
                  const TRcBoardConfA* boardConf, const UTlSetupBase::Visibility& visibility);
    void BuildModule(uint32_t index, const UTlSetupBase::Visibility& visibility);
    void BuildMaster(const TRcBoardConfA* boardConf, const UTlSetupBase::Visibility& visibility);
    void BuildAverager(const UTlSetupBase::Visibility& visibility);
    void BuildTrigger(const TRcBoardConfA* boardConf, const UTlSetupBase::Visibility& visibility);
    void Release();
    void UpdateChannels(bool keepRunning, DDrStatus& status);
    DDrStatus WriteLinkRate(ModuleSetups& module);
    DDrStatus UpdateOnce(bool acqRunning, bool genRunning, bool skipFirmware, ApplyType& apply,
                         bool& firmwareFailed);
    // Whether the module's firmware update failed.
    bool UpdateModule(uint32_t index, bool rateChanged, bool crossed, bool genBusy, bool skipFirmware,
                      bool mezzClocks, ApplyType& apply, DDrStatus& status);
    bool ModulesHoldFirmware() const;
    bool KeptModeTakesOtherFirmware() const;

    UTlAttrList* m_attrList = nullptr;
    uint32_t m_masterIndex = 0;
    UTlSetupBase::Visibility m_visibility{UTlSetupBase::Visibility::Publish};
    std::vector<ModuleSetups> m_modules;
    std::unique_ptr<TRcAcqSetup> m_ownAcq;
    std::unique_ptr<TRcReadSetup> m_readSetup;
    std::unique_ptr<TRcLUVSetup> m_ownLUV;
    std::unique_ptr<TRcTbSetup> m_ownTb;
    std::unique_ptr<TRcTriggerSetup> m_ownTrigger;
    std::unique_ptr<TRcFCounterSetup> m_ownFCounter;
    std::unique_ptr<TRcAveragerSetupA> m_averager;
    std::unique_ptr<TRcInstrGenSetups> m_genSetups;
    UTlStamp m_changeStamp;
    UTlStamp m_loadStamp;
    UTlTimer m_loadTimer;
    UTlTimer m_settlingTimer;
    UTlTimer m_torAdjustTimer;
};
