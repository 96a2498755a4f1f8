#include "MvDrvLibrary.h"

#include "AWgFamily.h"
#include "GEnFamily.h"
#include "DDrServiceHooks.h"
#include "DTmFamily.h"
#include "MvDrvFamilyHooks.h"
#include "TRcBoardModel.h"
#include "TRcDigitizerModel.h"
#include "TRcFamilyQuad.h"
#include "TRcFamilySb1.h"
#include "TRcFamilySb2.h"
#include "TRcInstrHQxxx.h"
#include "TRcInstrKX823.h"
#include "TRcInstrKX858.h"

namespace {

const MvDrvCounterHooks CounterKX823{&TRcInstrKX823::IsInstrKX823, &TRcInstrKX823::HasCounter,
                                     &TRcInstrKX823::ReadCounter};
const MvDrvAveragerHooks AveragerHQxxx{&TRcInstrHQxxx::IsInstrHQxxx,    &TRcInstrHQxxx::HasAveragerSetup,
                                       &TRcInstrHQxxx::StartProcessing, &TRcInstrHQxxx::IsProcessing,
                                       &TRcInstrHQxxx::StopProcessing,  &TRcInstrHQxxx::WaitForProcessing};
const MvDrvLookUpTableHooks LookUpTableKX858{&TRcInstrKX858::IsInstrKX858,
                                             &TRcInstrKX858::WriteLookUpTableOf};

} // namespace

void MvDrvLibrary::Register()
{
    TRcDigitizerModel::Register();
    TRcBoardModel::Register();
    TRcFamilySb1::Register();
    TRcFamilySb2::Register();
    TRcFamilySb2::RegisterReaders();
    DTmFamily::Register();
    TRcFamilyQuad::Register();
    AWgFamily::Register();
    GEnFamily::Register();
    DDrServiceHooks::Install();
    MvDrvFamilyHooks::SetCounter(&CounterKX823);
    MvDrvFamilyHooks::SetAverager(&AveragerHQxxx);
    MvDrvFamilyHooks::SetLookUpTable(&LookUpTableKX858);
}

namespace {

// Every registration fills a table that is ready before any constructor runs
// (function-local statics, constant-initialised atomics), so the order of
// static initialisation does not matter here.
[[maybe_unused]] const bool RegisteredAtLoad = (MvDrvLibrary::Register(), true);

} // namespace
