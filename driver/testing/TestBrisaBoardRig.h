#pragma once

#include "DDrCalProgress.h"
#include "DDrGeoMap.h"
#include "DDrStatus.h"
#include "TRcBoard.h"
#include "TestBrisaRecordingModule.h"
#include "TestIniFile.h"
#include "TestKmodRig.h"
#include "TestModuleImage.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DDrDevice;
class DDrDevicePcie;
class TRcBoardBrisa;
class TRcBoardConfA;
class TRcDescBrisa;
class TRcInstrSetup;

// A Brisa board of model R3659E663 (with 256 MB of DDR2 unless told
// otherwise) on the modelled module behind the kernel module's stand-in,
// opened as the driver opens it, its EEPROM image changed by the build hook,
// created as a single master with the given visibility, with the setup of a
// one-module instrument and the family's board configuration. Destruction
// cleans the board and deletes the device layer.
class TestBrisaBoardRig
{
public:
    using Image = TestModuleImage::Image;
    using Build = std::function<void(Image& image)>;
    // Makes the board on the opened device; empty: a TRcBoardBrisa.
    using MakeBoard = std::function<std::unique_ptr<TRcBoardBrisa>(DDrDevice& device, const UTlIniFile& ini,
                                                                   const DDrGeoMap& geoMap)>;

    // The descriptor fields the tests change, each a byte of the image.
    static void SetNbrDigChannels(Image& image, uint32_t channels) { SetByte(image, 33, 0, channels); }
    static void SetTimebaseType(Image& image, uint32_t type) { SetByte(image, 33, 16, type); }
    static void SetAdcsPerChannel(Image& image, uint32_t adcs) { SetByte(image, 43, 16, adcs); }

    // Options are the model's further options (TRcDescBrisa::OptionAvg ...).
    explicit TestBrisaBoardRig(const Build& build = {}, int32_t visibility = 0, bool memory = true,
                               const MakeBoard& makeBoard = {}, const std::vector<uint32_t>& options = {});
    TestBrisaBoardRig(const TestBrisaBoardRig&) = delete;
    TestBrisaBoardRig& operator=(const TestBrisaBoardRig&) = delete;
    ~TestBrisaBoardRig();

    // The initialisation of a module the instrument opens, without sleeps.
    DDrStatus Init();
    DDrStatus LoadFull(TRcBoard::AfterLoadType* afterLoad = nullptr);
    TRcDescBrisa& Desc() const;

    TestBrisaRecordingModule logic;
    TestKmodRig rig;
    std::unique_ptr<DDrDevicePcie> device;
    TestIniFile ini;
    DDrGeoMap geoMap;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    UTlLogFile log{"m_calLog", "calLog", 0, 0};
    DDrCalProgress progress;
    std::unique_ptr<TRcBoardBrisa> board;
    // The device's first opening, which reads the descriptor, and the
    // board's creation.
    DDrStatus opened;
    DDrStatus created;
    std::unique_ptr<TRcBoardConfA> conf;
    std::unique_ptr<TRcInstrSetup> setup;

private:
    static void SetByte(Image& image, size_t index, int32_t shift, uint32_t value);
};
