// Simulated modules whose EEPROM image holds values that no real module of
// their model holds, as a damaged or foreign module's would read, opened
// through the C interface: the open answers the status of a module the
// driver does not support, and the values real modules hold keep opening.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DDrDeviceSim.h"
#include "MorvnLibraryFixture.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcDesc.h"
#include "TRcSimBoardKXxxx.h"
#include "TestRcDescField.h"

namespace morvn_foreign_eeprom_test {

// The simulated modules of the sync-bus families carry the image of their
// model with one field changed.
class MorvnForeignEeprom : public MorvnLibraryFixture
{
protected:
    void SetUp() override
    {
        MorvnLibraryFixture::SetUp();
        m_previous = DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, &MakeModule);
    }

    void TearDown() override
    {
        Morvn_closeAll();
        DDrDeviceSim::RegisterSimBoard(DDrDeviceSim::OtherFamilies, m_previous);
        MorvnLibraryFixture::TearDown();
    }

    // The status of an open of the model whose image holds the value in the
    // field; the instrument is closed again.
    static ViStatus OpenWith(const std::string& model, const char* field, uint32_t value)
    {
        s_field = field;
        s_value = value;
        ViSession handle = 0;
        const ViStatus open = Morvn_InitWithOptions(("PCI::" + model).c_str(), VI_FALSE, VI_FALSE,
                                                    "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        Morvn_closeAll();
        // Without the kernel module the search finds no access; the
        // simulated module opens all the same.
        return open == MORVANE_ERROR_NO_ACCESS && handle != 0 ? VI_SUCCESS : open;
    }

private:
    static std::unique_ptr<DDrDeviceSim> MakeModule(DDrLogFile& logFile, const DDrModel& model,
                                                    const DDrSimOptions& options, const UTlIniFile& iniFile)
    {
        auto made = TRcSimBoardKXxxx::Make(logFile, model, options, iniFile);
        if (auto* desc = dynamic_cast<TRcDesc*>(made->GetDDrDescP()); desc != nullptr) {
            TestRcDescField(*desc, s_field, s_value);
        }
        return made;
    }

    static inline const char* s_field = "board";
    static inline uint32_t s_value = 0;
    DDrDeviceSim::Maker m_previous = nullptr;
};

// The board type of a module with a demultiplexer comes from its image: one
// that names the board of another family (2 the Brisa boards, 3 the GLT9006
// VME boards), whose class cannot take this family's descriptor, is a module
// the driver does not support; the board type of its own family opens.
TEST_F(MorvnForeignEeprom, ABoardTypeOfAnotherFamilyIsNotSupported)
{
    const struct
    {
        const char* model;
        uint32_t own;
    } models[] = {{"KX858", 0}, {"FRT3066", 1}};
    for (const auto& module : models) {
        EXPECT_EQ(VI_SUCCESS, OpenWith(module.model, "board", module.own)) << module.model;
        for (const uint32_t board : {2u, 3u}) {
            EXPECT_EQ(MORVANE_ERROR_UNSUPPORTED_DEVICE, OpenWith(module.model, "board", board))
                << module.model << " board " << board;
        }
    }
}

// The channel counts are signed bytes of the image: 128 to 255 read as
// negative counts. A negative digitizer count opened sync-bus-1 modules of
// -128 to -1 channels (and had their calibration shift the channel mask by
// up to 254 places); a negative generator count was taken off the inputs in
// the board's channel count (digitizer plus generator channels), down to
// -124 channels answered with success. Such a module is not supported; the
// counts of real modules open.
TEST_F(MorvnForeignEeprom, ANegativeChannelCountIsNotSupported)
{
    const struct
    {
        const char* field;
        uint32_t real;
        std::vector<const char*> models;
    } counts[] = {{"nbrDigChan", 2, {"KX823", "KX826", "KX996"}},
                  {"nbrGenChan", 0, {"KX823", "KX858", "FRT3066"}}};
    for (const auto& count : counts) {
        for (const char* model : count.models) {
            EXPECT_EQ(VI_SUCCESS, OpenWith(model, count.field, count.real)) << model << " " << count.field;
            for (const uint32_t negative : {0x80u, 0xFFu}) {
                EXPECT_EQ(MORVANE_ERROR_UNSUPPORTED_DEVICE, OpenWith(model, count.field, negative))
                    << model << " " << count.field << " " << negative;
            }
        }
    }
}

// The KX996 calibrator counts 2 to the power of the data bits as its codes,
// a signed 32-bit count: an image giving 31 bits or more (a char field, up
// to 127) made the open overflow that count. Such a module is not
// supported; the data bits of the family's converters open.
TEST_F(MorvnForeignEeprom, MoreDataBitsThanTheKX996CalibratorCountsAreNotSupported)
{
    for (const uint32_t bits : {8u, 12u}) {
        EXPECT_EQ(VI_SUCCESS, OpenWith("KX996", "nbrBits", bits)) << bits;
    }
    for (const uint32_t bits : {31u, 127u}) {
        EXPECT_EQ(MORVANE_ERROR_UNSUPPORTED_DEVICE, OpenWith("KX996", "nbrBits", bits)) << bits;
    }
}

} // namespace morvn_foreign_eeprom_test
