#include "TestZkbus3Module.h"

#include "TRcDesc.h"

TestZkbus3Module::TestZkbus3Module(const DDrSimOptions& options, const Build& build)
    : TestRcModule("NF866", build, {}, options), board(*m_simBoard, m_ini, m_geoMap)
{}

void TestZkbus3Module::SyncBusBuild(TRcDesc& desc)
{
    desc.BuildNewFrontend(2, 4);
    desc.BuildNewDigitizer(0, 1);
    desc.BuildNewTimebase(7, 105, 1);
    desc.BuildNewTrigger(0, 1);
    desc.BuildNewSupport(0);
}

DDrStatus TestZkbus3Module::Create()
{
    return board.Create(m_list, m_log, m_calProgress, DDrBoard::RoleSingleMaster, 0, {}, 1, -1);
}
