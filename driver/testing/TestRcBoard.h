#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "TRcBoard.h"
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
    TestRcModule(const char* model, const Build& build);
    TestRcModule(const TestRcModule&) = delete;
    TestRcModule& operator=(const TestRcModule&) = delete;
    ~TestRcModule();

    TestRcDescKind m_kind;
    UTlIniFile m_ini;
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
class TestRcBoard : private TestRcModule, public TRcBoard
{
public:
    explicit TestRcBoard(uint32_t moduleIndex, const Build& build = DefaultBuild,
                         const char* model = "KX996");
    ~TestRcBoard() override;

    static void DefaultBuild(TRcDesc& desc);

    UTlAttrList& GetAttrList() { return m_list; }

    bool ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options) override;
    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t firstChannel,
                           int32_t firstExtTrigger) override;
    int32_t GetZKBusType() const override { return 1; }
    int32_t GetMaxNbrZkbusModules() const override { return 1; }
    DDrStatus Init_Child(bool flag) override;
};
