#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrSimOptions.h"
#include "TRcBoard.h"
#include "TestRcBoardSlots.h"
#include "TestIniFile.h"
#include "TestRcDescKind.h"
#include "TestSimBoard.h"
#include "UTlAttrList.h"
#include "UTlIniFile.h"
#include "UTlLogFile.h"

class TRcDesc;

// The simulated module under a TestRcBoard and what its creation needs. Its
// model's descriptor kind builds TRcDesc while the module lives.
class TestRcModule
{
public:
    using Build = std::function<void(TRcDesc& desc)>;

protected:
    TestRcModule(const char* model, const Build& build, const std::string& iniLines = {},
                 const DDrSimOptions& options = DDrSimOptions());
    TestRcModule(const TestRcModule&) = delete;
    TestRcModule& operator=(const TestRcModule&) = delete;
    ~TestRcModule();

    TestRcDescKind m_kind;
    TestIniFile m_ini;
    DDrGeoMap m_geoMap;
    std::unique_ptr<TestSimBoard> m_simBoard;
    UTlAttrList m_list;
    UTlLogFile m_log;
    DDrCalProgress m_calProgress;
};

// A digitizer board created with a chosen module index (its board
// identifier in its instrument) on a simulated module whose descriptor the
// test builds; by default a 1 GHz digitizer with four channels and one
// external trigger.
class TestRcBoard : private TestRcModule, public TestRcBoardSlots<TRcBoard>
{
public:
    explicit TestRcBoard(uint32_t moduleIndex, const Build& build = DefaultBuild, const char* model = "KX996",
                         const std::string& iniLines = {});
    ~TestRcBoard() override;

    static void DefaultBuild(TRcDesc& desc);

    UTlAttrList& GetList() { return m_list; }
    TestSimBoard& GetTestSimBoard() { return *m_simBoard; }

    bool ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options) override;
    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t firstChannel,
                           int32_t firstExtTrigger) override;
    int32_t GetZKBusType() const override { return 1; }
    int32_t GetMaxNbrZkbusModules() const override { return 1; }
    DDrStatus Init_Child(bool flag) override;

    DDrStatus AcqLock() override { return MORVANE_ERROR_NOT_SUPPORTED; }
    DDrStatus AcqUnlock() override { return MORVANE_ERROR_NOT_SUPPORTED; }
    bool AcqIsLocked() override { return false; }
    DDrStatus CalibrateMini() override { return DDrStatus(); }
    DDrStatus GetCPLDVersion(int32_t* version) override;
    TRcTriggerCntrlA* GetTrigCntrl() const override { return nullptr; }
    TRcSupportCntrl* GetSupportCntrl() const override { return nullptr; }
    TRcTimebaseCntrlA* GetTimebaseCntrl() const override { return nullptr; }
    TRcChannelCntrlA* GetChannelCntrl(int32_t) const override { return nullptr; }
    TRcLUVCntrl* GetLUVCntrl() const override { return nullptr; }
    bool HasSARSupport(bool) const override { return false; }
    DDrStatus LogicDeviceIO(const DDrLogicDevId&, int32_t, uint32_t, int32_t*, int32_t, int32_t,
                            bool) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus ReadArray(MvReadType, int32_t, const TRcChanDesc&, const TRcChanConf&, int32_t, uint32_t,
                        int32_t, int32_t, void*, int64_t, int8_t**, TRcReadDataTimer*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus ReadSequence(MvReadType, int32_t, const TRcChanDesc&, uint32_t, uint32_t, void*,
                           TRcReadDataTimer&) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    int32_t ReadTDCValue(int32_t) override { return -1; }
    int32_t ReadSparSvValue(int32_t) override { return -1; }
    DDrStatus ReadState(bool& running, bool& preTrigger, bool& postTrigger) override;
    using TRcBoard::Reset;
    DDrStatus Reset(const TRcInstrSetup&, const TRcBaseCntrl::ResetType&) override { return DDrStatus(); }
    DDrStatus ResetMemory(const TRcInstrSetup&) override { return MORVANE_ERROR_NOT_SUPPORTED; }
    DDrStatus ResetTimeStamps() override { return DDrStatus(); }
    DDrStatus TestDDrMemory(const char*, int32_t, int32_t, int32_t, int32_t*, int32_t*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
};
