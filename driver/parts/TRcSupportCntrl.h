#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvFPGAProg.h"
#include "MvFPGARegConf.h"
#include "MvFPGAType.h"
#include "TRcDescBoardA.h"
#include "UTlAttrA.h"
#include "UTlAttrCoherentString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DDrDevice;
class DDrLogicDevFpgaA;
class DDrLogicDevId;
class DDrPartList;
class HW_Control;
class HW_ListExec;
class HW_Reg32BitRO;
class HW_Reg32BitWO;
class HW_RegisterA;
class TRcCalPartList;
class TRcDescSupportA;
class TRcInstrSetup;
class TRcTempCntrlA;
class TRcTempFpgaCntrl;
class UTlAttrList;
class UTlIniFile;
class Z_String;

// The support controller of a digitizer board: its FPGAs in up to four
// blocks with the choice and loading of their firmware (from files, found
// in the "fpgaPath" folder, or from the on-board flash), register access to
// them and the information keys about them, the main board's service
// registers (control I/Os, trigger-output offset, trigger veto, PXI
// configuration) and the board's temperature sensors.
//
// Logic devices are named by protocol 4, block 1 to 4 and device 1 to the
// block's count (device 0: every device of the block).
class TRcSupportCntrl
{
public:
    static constexpr int32_t NbrBlocks = 4;
    static constexpr int32_t MaxDevicesPerBlock = 8;

    // The FPGAs of register configuration 3 belong to the family that uses
    // it, which installs their maker when the library loads.
    using RegConf3Maker = std::unique_ptr<DDrLogicDevFpgaA> (*)(HW_Control* control, int32_t fpgaNbr,
                                                                const MvFPGAType& fpgaType,
                                                                const MvFPGARegConf& regConf,
                                                                const MvFPGAProg& progMode);
    // Returns the maker it replaces; without one such blocks get no device.
    static RegConf3Maker SetRegConf3Maker(RegConf3Maker maker);

    TRcSupportCntrl(DDrPartList& partList, TRcCalPartList& calPartList, UTlAttrList& attrList,
                    const TRcDescBoardA& boardDesc, const TRcDescSupportA& supportDesc, HW_Control* control,
                    const UTlIniFile& iniFile, const std::string& modelName);
    TRcSupportCntrl(const TRcSupportCntrl&) = delete;
    TRcSupportCntrl& operator=(const TRcSupportCntrl&) = delete;
    ~TRcSupportCntrl();

    // Zero-based block and device; null out of range.
    DDrLogicDevFpgaA* GetFPGA(int32_t block, int32_t device) const;
    int32_t GetNbrDevices(int32_t block) const;
    // The averager memory selector for block reads, null when group 0 has no
    // FPGA registers.
    HW_Reg32BitWO* GetMultiAccessReg() const { return m_multiAccess.get(); }
    std::string GetFpgaPath() const;
    DDrStatus SetFpgaPath(const Z_String& path, const UTlAttrA::Consistency& consistency);
    // The ini file's "FPGAPATH=", empty when it has none.
    std::string RetrieveFilePathFromIniFile() const;
    // The firmware file of the FPGA at a position (counted from 1 over the
    // board) for an acquisition mode: the ini file's name for the model when
    // it gives one, else the model's rule followed by ".bit".
    std::string BuildFPGAFileName(const Z_String& model, const TRcDescBoardA::AcqMode& mode,
                                  int32_t position) const;
    std::string BuildKV136FamilyFileName() const;
    std::string BuildKX996FamilyFileName() const;
    // Loads the firmware the mode needs into every block whose files
    // change (or every block when forced): from files, or with a flash
    // index above 0 from the on-board flash, -1 keeping what each device
    // was loaded from. A file not found is sought once more in "fpgaPath";
    // after an error the file loaded before is loaded again. A device
    // records only a name it took, so one whose load failed is loaded again
    // (and the failure reported again) by the next update. Returns a status
    // code.
    int32_t UpdateFPGAs(const TRcDescBoardA::AcqMode& mode, int32_t flashIndex, bool force, bool simulated,
                        bool* changed);
    // Operation 0 or 3 programs, 1 clears.
    DDrStatus ConfigLogicDevice(const DDrLogicDevId& id, const char* fileName, int32_t operation);
    // Zero-based block and device. Option 3 seeks a file not found in the
    // ini file's "FPGAPATH=" folder too.
    DDrStatus ProgramFPGA(int32_t block, int32_t device, const char* fileName, int32_t option);
    bool IsDevInRange(const DDrLogicDevId& id) const;
    // A register or memory transfer through an FPGA; returns a status code.
    int32_t LogicDeviceIO(const DDrLogicDevId& id, int32_t registerId, uint32_t nbrValues, int32_t* data,
                          int32_t readWrite, int32_t modifier, bool flag);
    // "LOGDEVDATALINKS", "LOGDEVMBOFMEMORY", "LOGDEVNBR"n, "LOGDEVTYPESTRING"n,
    // "LOGDEVTYPE"n, "LOGDEVUSERREGS"n and "LOGDEVHDR" with a device name
    // and a header item; returns a status code.
    int32_t GetInfo(const char* key, void* value);
    std::string GetFPGAInfos() const;
    // Location 0 the main board, 1 the clock chip, 2 to 5 ADCs 0 to 3, 10
    // the FPGA bus, 11 and 12 the two FPGAs; -1 without a sensor there or
    // when it cannot be read.
    double GetMainBoardTemperature(DDrDevice* device, int32_t location);
    DDrSettlingTime ConfigureForInit(HW_ListExec& list, const TRcInstrSetup& setup);
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup);
    void AddToLoadLists(HW_Control* control);
    // With a list queues a write, without one sets the requested value.
    void Write(HW_ListExec* list, HW_RegisterA* reg, uint32_t value) const;

    // The name last loaded into a device, zero-based.
    const std::string& GetLoadedName(int32_t block, int32_t device) const;
    // Every FPGA holds firmware it took, from a file or the flash: after a
    // failed update, the firmware it held before.
    bool HoldsFirmware() const;
    // Whether two acquisition modes take the same firmware in every device.
    bool TakesSameFirmware(const TRcDescBoardA::AcqMode& one, const TRcDescBoardA::AcqMode& other) const;

private:
    // The device to make at a place, null for a block of devices not made
    // here.
    std::unique_ptr<DDrLogicDevFpgaA> MakeDevice(DDrPartList& partList, TRcCalPartList& calPartList,
                                                 int32_t block, int32_t device, int32_t index);
    void MakeTemperatureSensors();
    std::string FamilyFileName(const char* family) const;
    std::string NewFileName(int32_t block, int32_t device, const std::string& base, int32_t flashIndex) const;
    static void Record(std::string& recorded, const std::string& name, const DDrStatus& loaded);
    DDrStatus ReloadFamilyRegisters();
    int32_t BlockOfInfoKey(const char* rest) const;
    int32_t GetHeaderInfo(const char* key, const char* upper, void* value);
    uint32_t TrigOutOffset(const TRcInstrSetup& setup, int32_t signal) const;

    const TRcDescBoardA* m_boardDesc;
    const TRcDescSupportA* m_supportDesc;
    HW_Control* m_control;
    UTlAttrList* m_attrList;
    const UTlIniFile* m_iniFile;
    bool m_hasSlowIO = false;
    std::array<std::vector<std::unique_ptr<DDrLogicDevFpgaA>>, NbrBlocks> m_fpgaDevices;
    std::array<int32_t, NbrBlocks> m_nbrDevices{};
    std::array<MvFPGAType, NbrBlocks> m_fpgaType{};
    std::array<MvFPGARegConf, NbrBlocks> m_fpgaRegConf{};
    std::array<MvFPGAProg, NbrBlocks> m_fpgaProg{};
    std::array<std::array<std::string, MaxDevicesPerBlock>, NbrBlocks> m_loadedNames;
    UTlAttrCoherentString m_fpgaPathAttr;
    std::string m_modelName;
    std::unique_ptr<TRcTempCntrlA> m_mainTemp;
    std::unique_ptr<TRcTempCntrlA> m_fenTemp;
    std::unique_ptr<TRcTempCntrlA> m_fpgaBusTemp;
    std::array<std::unique_ptr<TRcTempCntrlA>, 8> m_adcTemp;
    std::array<std::unique_ptr<TRcTempFpgaCntrl>, 2> m_fpgaTemp;
    std::unique_ptr<HW_Reg32BitWO> m_mainControl2;
    std::unique_ptr<HW_Reg32BitRO> m_mainStatus2;
    std::unique_ptr<HW_Reg32BitWO> m_interruptClear2;
    std::unique_ptr<HW_Reg32BitWO> m_slowIO;
    std::unique_ptr<HW_Reg32BitWO> m_trigOutOffset;
    std::unique_ptr<HW_Reg32BitWO> m_trigVeto;
    std::unique_ptr<HW_Reg32BitWO> m_multiAccess;
    std::unique_ptr<HW_Reg32BitWO> m_pxiConfig;
    bool m_loadListsAdded = false;
    // Until a PXI word is coded the reference is where the board's reset
    // put it; once one is, a list that failed may have left it anywhere.
    bool m_pxiCoded = false;
};
