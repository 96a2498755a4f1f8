#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "DDrIOInterface.h"
#include "DDrInstrList.h"
#include "DDrManager.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TRcInstrKX823.h"
#include "TRcAcqSetup.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "UTlAttrList.h"

namespace {

// Simulated modules of the family's models made by the device layer and the
// board factory, as the library registers them at load.
class TRcInstrSb1 : public ::testing::Test
{
protected:
    TRcInstrSb1() { MvDrvLibrary::Register(); }

    ~TRcInstrSb1() override
    {
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }

    static DDrBoard* AddModule(const char* model)
    {
        const std::string resource = std::string("PCI::") + model + "::PHYSICALONLY";
        uint32_t handle = 0;
        const DDrStatus status =
            DDrMgr()->InitDDr(DDrInstrList::InterfaceGeneric, resource.c_str(), 0, "simulate=1", &handle);
        EXPECT_TRUE(status.GetCode() == 0 || status.GetCode() == MORVANE_ERROR_NO_ACCESS)
            << status.GetString();
        const int32_t count = DDrMgr()->GetBoardList().GetSize();
        return DDrMgr()->GetBoardList().GetInstrAtPos(count - 1);
    }

    static int32_t CountCalAttributes(const UTlAttrList& list, int32_t channel)
    {
        int32_t count = 0;
        for (const char* name : {"calTimestamp", "calTimestampString", "calTemperature"}) {
            UTlAttrA* attribute = nullptr;
            if (list.GetAttr(channel, name, MvAttrVisibilityPrivate, attribute).GetCode() == 0 &&
                attribute != nullptr) {
                ++count;
            }
        }
        return count;
    }
};

TEST_F(TRcInstrSb1, EveryUserChannelHasItsThreeCalibrationAttributesUntilTheClean)
{
    DDrBoard* const board = AddModule("KX823");
    ASSERT_NE(nullptr, board);
    TRcInstrKX823 instrument(DDrInstrId(0, 0));
    ASSERT_EQ(0, instrument.Create({board}, board, DDrBoard::Visibility{}, true).GetCode());
    const int32_t channels = instrument.MvDrv_getNumberOfChannels();
    ASSERT_GT(channels, 0);
    for (int32_t channel = 1; channel <= channels + 1; ++channel) {
        EXPECT_EQ(channel <= channels ? 3 : 0, CountCalAttributes(instrument.GetAttrList(), channel))
            << channel;
    }
    UTlAttrA* temperature = nullptr;
    ASSERT_EQ(0, instrument.GetAttrList()
                     .GetAttr(1, "calTemperature", MvAttrVisibilityPrivate, temperature)
                     .GetCode());
    auto* const real = dynamic_cast<UTlAttrDoubleA*>(temperature);
    ASSERT_NE(nullptr, real);
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, real->Set(20.0, UTlAttrA::Consistency::SetOnly).GetCode());
    ASSERT_EQ(0, instrument.Clean().GetCode());
    for (int32_t channel = 1; channel <= channels; ++channel) {
        EXPECT_EQ(0, CountCalAttributes(instrument.GetAttrList(), channel)) << channel;
    }
}

TEST_F(TRcInstrSb1, ACounterIsReadOnlyOnASingleModule)
{
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("ZKBUSSIM").GetCode());
    DDrBoard* const first = AddModule("KX396");
    DDrBoard* const second = AddModule("KX396");
    ASSERT_NE(nullptr, second);
    TRcInstrKX823 instrument(DDrInstrId(0, 0));
    ASSERT_EQ(0, instrument.Create({first, second}, first, DDrBoard::Visibility{}, true).GetCode());
    double result = -1.0;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, instrument.ReadFCounter(&result).GetCode());
    EXPECT_EQ(-1.0, result);
    instrument.Clean();
}

TEST_F(TRcInstrSb1, TheFactoryMakesTheKX823Instrument)
{
    const DDrInstrList::InstrFactory factory = DDrInstrList::GetInstrFactory(-6);
    ASSERT_NE(nullptr, factory);
    const std::unique_ptr<DDrInstr> instrument(factory(DDrInstrId(0, 0), nullptr));
    EXPECT_NE(nullptr, dynamic_cast<TRcInstrKX823*>(instrument.get()));
}

// The connection test's hidden instrument has no counter setup, even over a
// module with a counter: a counter start is refused before anything starts
// or is loaded, and the user setup keeps its mode. The visible instrument of
// the same module starts its counter and loads the setup.
TEST_F(TRcInstrSb1, ACounterStartWithoutACounterSetupIsRefusedWithNothingChanged)
{
    ASSERT_EQ(0, DDrMgr()->SetSimulationOptionString("FreqCntr").GetCode());
    DDrBoard* const board = AddModule("KX396");
    ASSERT_NE(nullptr, board);
    for (const int32_t visibility : {0, 1}) {
        SCOPED_TRACE(visibility);
        const bool hidden = visibility == 1;
        TRcInstrKX823 instrument(DDrInstrId(0, 0));
        ASSERT_EQ(0, instrument.Create({board}, board, DDrBoard::Visibility{visibility}, true).GetCode());
        EXPECT_EQ(!hidden, instrument.HasFCounterSetup());
        TRcInstrSetup* const user = instrument.GetSetupP(TRcInstr::SetupUser);
        EXPECT_EQ(hidden, user == instrument.GetSetupP(TRcInstr::SetupFCounter));
        for (const int32_t mode : {0, 2}) {
            ASSERT_EQ(0, instrument.MvDrvD1_configMode(TRcDescBoardA::AcqFreqCounter, 0, 0).GetCode());
            ASSERT_TRUE(user->IsDirty());
            EXPECT_EQ(hidden ? MORVANE_ERROR_NOT_SUPPORTED : VI_SUCCESS,
                      instrument.AcquisitionStart(mode, 0, 0, 0, true).GetCode())
                << mode;
            EXPECT_EQ(!hidden, instrument.GetStateMachine().IsRunning()) << mode;
            EXPECT_EQ(hidden, user->IsDirty()) << mode;
            EXPECT_EQ(TRcDescBoardA::AcqFreqCounter,
                      user->GetAcqSetup().GetAcqMode(UTlVar::Status::Coherent));
            instrument.AcqStop(TRcInstr::SetupUser);
        }
        instrument.Clean();
    }
}

} // namespace
