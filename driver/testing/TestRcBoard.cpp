#include "TestRcBoard.h"

#include "DDrIOInterface.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "DDrStatus.h"
#include "TRcDesc.h"

TestRcModule::TestRcModule(const char* model, const Build& build, const std::string& iniLines,
                           const DDrSimOptions& options)
    : m_kind(DDrModelList::GetModelFromName(model).descKind), m_ini(iniLines), m_geoMap(m_ini), m_list(1),
      m_log("m_testRcLog", "testRcLog", 0, 0)
{
    m_simBoard = std::make_unique<TestSimBoard>(DDrIOInterface::Get()->GetLogFile(),
                                                DDrModelList::GetModelFromName(model), options, m_ini);
    // The image the device reads when it opens is coded from this one.
    build(dynamic_cast<TRcDesc&>(*m_simBoard->GetDDrDescP()));
    m_simBoard->Open();
}

TestRcModule::~TestRcModule() = default;

TestRcBoard::TestRcBoard(uint32_t moduleIndex, const Build& build, const char* model,
                         const std::string& iniLines)
    : TestRcModule(model, build, iniLines), TestRcBoardSlots<TRcBoard>(*m_simBoard, m_ini, m_geoMap)
{
    Create(m_list, m_log, m_calProgress, moduleIndex == 0 ? RoleSingleMaster : RoleSlave, moduleIndex, {}, 1,
           -1);
}

TestRcBoard::~TestRcBoard()
{
    Clean();
}

void TestRcBoard::DefaultBuild(TRcDesc& desc)
{
    desc.BuildNewFrontend(2, 4);
    desc.BuildNewDigitizer(0, 1);
    desc.BuildNewTimebase(0, 105, 0);
    desc.BuildNewTrigger(0, 1);
    desc.BuildNewSupport(0);
}

bool TestRcBoard::ZKBUSConnectionExistWith(DDrBoard*, const DDrSimOptions&)
{
    return false;
}

DDrStatus TestRcBoard::Clean_Child()
{
    return TRcBoard::Clean_Child();
}

DDrStatus TestRcBoard::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                    const Visibility& visibility, int32_t value1, int32_t value2)
{
    return TRcBoard::Create_Child(logFile, progress, role, visibility, value1, value2);
}

DDrStatus TestRcBoard::Init_Child(bool)
{
    return DDrStatus();
}

DDrStatus TestRcBoard::GetCPLDVersion(int32_t* version)
{
    *version = 0xFFFF;
    return DDrStatus();
}

DDrStatus TestRcBoard::ReadState(bool& running, bool& preTrigger, bool& postTrigger)
{
    running = false;
    preTrigger = false;
    postTrigger = false;
    return DDrStatus();
}
