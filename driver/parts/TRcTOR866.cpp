#include "TRcTOR866.h"

#include "DDrDevice.h"
#include "DDrLog.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardConfA.h"
#include "TRcBoardDelay.h"
#include "TRcBoardReadOptions.h"
#include "TRcDesc.h"
#include "TRcInstrStateMachine.h"
#include "TRcLUVSetup.h"
#include "TRcTOR866LookUpTable.h"
#include "TRcTriggerSetup.h"
#include "TRcZkbusSetup.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"
#include "UTlIniFile.h"
#include "UTlLogFile.h"
#include "UTlOnException.h"
#include "Z_CLocaleScope.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <new>

namespace {

constexpr int32_t Tor866Chips = 4;
constexpr int32_t Tor866MaxIntSegments = 1000;
constexpr int64_t Tor866SamplesPerConverter = 16384;
constexpr int32_t Tor866RegisterBase = 0x1000;
constexpr int32_t Tor866ChipStride = 0x100;
constexpr int32_t Tor866MultiFormattedAddress = 0x1850;
constexpr int32_t Tor866MultiCommandAddress = 0x18F8;
// Bits 0-4 = 9, bit 6, bits 8-10 = 7, bits 20-21 = 3, bit 25.
constexpr uint32_t Tor866DPortInitial = 0x09 | 0x40 | 0x700 | 0x300000 | 0x2000000;
constexpr uint32_t Tor866DPortReset = 1u << 24;
constexpr uint32_t Tor866DPortIdle = 1u << 25;
constexpr uint32_t Tor866DPortFlush = 3u << 26;
constexpr uint32_t Tor866DPortConversion = 3u << 20;
constexpr uint32_t Tor866StatusDPortReady = 1u << 22;
constexpr int32_t Tor866DDrWaits = 10;
constexpr uint32_t Tor866DDrWaitUs = 100;
constexpr uint32_t Tor866LimitBlocks = 0x1FFFFFFF;
constexpr uint32_t Tor866CombinationKV3966 = 11;
constexpr uint32_t Tor866CombinationQNT8677 = 16;
constexpr uint32_t Tor866CombinationSingle = 17;
constexpr int32_t Tor866TimebaseSingleB = 8;
constexpr int32_t Tor866TimebaseQW1066 = 12;
constexpr int32_t Tor866ModeFpgaDDr2 = 8;
constexpr int32_t Tor866ModeFpgaInternal = 9;
constexpr int32_t Tor866ModeEleven = 11;
constexpr uint32_t Tor866ExtMemLimitWords = 0x4000000;

const char* const Tor866RegisterNames[64] = {
    "A-Port Data +Timing",
    "A-Port Data -Timing",
    "A-Port Data +/-Timing",
    "A-Port Clock +Timing",
    "A-Port Clock -Timing",
    "A-Port Clock +/-Timing",
    "B0-Port Data +Timing",
    "B0-Port Data -Timing",
    "B0-Port Data +/-Timing",
    "B1-Port Data +Timing",
    "B1-Port Data -Timing",
    "B1-Port Data +/-Timing",
    "Y0-Port Data +Timing",
    "Y0-Port Data -Timing",
    "Y0-Port Data +/-Timing",
    "Y1-Port Data +Timing",
    "Y1-Port Data -Timing",
    "Y1-Port Data +/-Timing",
    "C-Port Lookup Memory Addr",
    "C-Port Lookup Memory Data",
    "C-Port Data Access (32/64)",
    "C-Port Data Memory Size",
    "C-Port Descriptor Access",
    "D-Port Direct Access Addr",
    "D-Port Direct Data (32bit)",
    "D-Port Clock Timing",
    "Set Register Access",
    "Load-Mask from RegSet 0",
    "Load-Mask from RegSet 1",
    "Load-Mask from RegSet 2",
    "Load-Mask from RegSet 3",
    "Status or Timestamp Register",
    "AB-Port Power Enable",
    "AB-Port Setting",
    "AB-Port Processing",
    "AB-Port Extr/Sparsing",
    "Y-Port Power Enable",
    "Y-Port Setting",
    "Y-Port Sparsing",
    "Y-Port Idle Value",
    "C-Port Read Format",
    "C-Port Write Format",
    "D-Port Setting",
    "Memory Read Start Addr",
    "Memory Write Start Addr",
    "Memory Read Current Addr",
    "Memory Write Current Addr",
    "Descriptor 1st Addr (Acq)",
    "Descriptor 1st Addr (Gen)",
    "Descriptor Current Address",
    "Segment Depth",
    "Segment Read Cur Depth",
    "Segment Write Cur Depth",
    "Segment Number",
    "Segment Write Cur Number",
    "Segment Read Cur Number",
    "Timebase PreTrig Counter",
    "Timebase PostTrig Counter",
    "General Purpose Counter 1",
    "General Purpose Counter 2",
    "Main Control Register A",
    "Main Control Register B",
    "Main Command Register",
    "Identifier Register",
};

// The ini values of the chips: process-wide, rewritten by every chip built.
struct Tor866Ini
{
    std::atomic<int32_t> stopDelayNs{60};
    std::atomic<int32_t> ddrTimeoutCheck{0};
    std::atomic<int32_t> minStopGrps{6};
    std::atomic<int32_t> minStopGrpsFpgaDDr2{8};
    std::atomic<int32_t> minStopGrpsQW1066{12};
    std::array<std::atomic<int32_t>, Tor866Chips> dPortFullSetup{};
    std::array<std::atomic<int32_t>, Tor866Chips> dPortReloadSetup{};
    std::atomic<int32_t> dPortReadDescriptor{0};
    std::atomic<int32_t> directDataBeforeDescriptor{3};
    std::array<std::atomic<int32_t>, Tor866Chips> directDataBeforeData{1, 1, 1, 1};
    std::array<std::atomic<int32_t>, Tor866Chips> dPortReadMemory{};
    std::atomic<int32_t> dPortReadMemoryDescExt{0};
    std::atomic<int32_t> dPortEndFlush{0};
    std::atomic<int32_t> dPortEndIdle{0};
    std::atomic<int32_t> preTrigMinBlocks{4};
    std::atomic<int32_t> preTrigDelayNs{0};
    std::atomic<int32_t> logForBM{0};
    std::atomic<int32_t> ddrBlockPageSize{128};
};

Tor866Ini& Ini()
{
    static Tor866Ini values;
    return values;
}

void Tor866ReadKey(const UTlIniFile& ini, const char* key, std::atomic<int32_t>& target)
{
    int32_t value = 0;
    if (ini.GetValueAsLong(key, value)) {
        target = value;
    }
}

void Tor866ReadChipKeys(const UTlIniFile& ini, const char* prefix,
                        std::array<std::atomic<int32_t>, 4>& targets)
{
    for (int32_t chip = 0; chip < Tor866Chips; ++chip) {
        char key[128];
        std::snprintf(key, sizeof key, "%s%d=", prefix, chip);
        Tor866ReadKey(ini, key, targets[chip]);
    }
}

uint32_t Field(uint32_t word, uint32_t mask, int32_t shift, uint32_t value)
{
    return (word & ~(mask << shift)) | ((value & mask) << shift);
}

// A count from the EEPROM that divides: 0 or less counts as 1.
int32_t AtLeastOne(int32_t count)
{
    return std::max(count, 1);
}

// The low byte of a descriptor count, as the signed byte the image holds.
int64_t Tor866SignedByte(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value) & 0xFFu;
    return static_cast<int64_t>(bits) - ((bits & 0x80u) != 0 ? 0x100 : 0);
}

uint64_t CeilDiv(uint64_t value, uint64_t divisor)
{
    return divisor == 0 ? 0 : (value + divisor - 1) / divisor;
}

// Chip 0's start lists send the requested values of the direct D-port
// registers, which an access through them sets as it goes: the access
// leaves them as it found them, or the last address and word of the
// memory's port (a phase-shift request) went out again at every start of a
// setup that leaves the D-port out.
class Tor866DirectPortKept
{
public:
    Tor866DirectPortKept(HW_RegisterA& address, HW_RegisterA& data)
        : m_address(address), m_data(data), m_addressValue(address.RequestedVal()),
          m_dataValue(data.RequestedVal())
    {}
    Tor866DirectPortKept(const Tor866DirectPortKept&) = delete;
    Tor866DirectPortKept& operator=(const Tor866DirectPortKept&) = delete;
    ~Tor866DirectPortKept()
    {
        m_address.SetVal(m_addressValue);
        m_data.SetVal(m_dataValue);
    }

private:
    HW_RegisterA& m_address;
    HW_RegisterA& m_data;
    uint32_t m_addressValue;
    uint32_t m_dataValue;
};

// A D-port step that ends in an exception (an allocation that fails) leaves
// the D-Port Setting shadow as it found it: left on the reset, flush or
// conversion bits of the step, it went out with every later write of the
// register, at each start of the setup.
auto KeepShadowOnException(uint32_t& shadow)
{
    return UTlOnException([&shadow, kept = shadow] { shadow = kept; });
}

// A read of descriptors held in the external memory ends as a readout
// does, also when it runs out of memory part way: left, the port kept the
// read's word, never flushed nor set idle.
template <typename Read> auto ReadThenEnd(TRcTOR866& chip, Read read)
{
    const bool external = chip.GetDescInExtMem();
    auto result = [&] {
        try {
            return read();
        } catch (...) {
            if (external) {
                chip.EndDataReadout();
            }
            throw;
        }
    }();
    if (external) {
        chip.EndDataReadout();
    }
    return result;
}

std::string ChipListName(const char* name, int32_t chip)
{
    return std::string(name) + std::to_string(chip);
}

bool IsFpgaMode(int32_t mode)
{
    return mode == Tor866ModeFpgaInternal || mode == Tor866ModeFpgaDDr2;
}

// The chip number plus the board identifier's first word moved to the top
// byte.
int32_t Tor866AttrNumber(const HW_Control* control, int32_t chip)
{
    const uint32_t board = control != nullptr ? static_cast<uint32_t>(control->GetBoardId()) : 0;
    return static_cast<int32_t>(static_cast<uint32_t>(chip) + (board << 24));
}

std::string Tor866Alias(const char* text, int32_t chip)
{
    return std::string(text) + " #" + std::to_string(chip);
}

} // namespace

std::array<uint32_t, 5> TOR866GEnDescriptor::Words() const
{
    std::array<uint32_t, 5> words{};
    words[0] = (LDepth & 0x0FFFFFFF) | (LdDep ? 1u << 28 : 0) | (LdAdd ? 1u << 29 : 0) |
               (LdSpa ? 1u << 30 : 0) | (LdSet ? 1u << 31 : 0);
    words[1] = (LCSpars & 0x1FFF) | ((LNSeg & 0x7FFFF) << 13);
    words[2] = ((LNSeg >> 19) & 0xF) | ((LMAddr & 0x0FFFFFFF) << 4);
    words[3] = (LYSet & 0x0FFFFFFF) | ((LSpaDly & 0x3) << 28) | ((LSegm & 0x3) << 30);
    words[4] = LNTime;
    return words;
}

TRcTOR866::TRcTOR866(UTlAttrList& attrList, const UTlIniFile& ini, const TRcDesc& desc, HW_Control* control,
                     TRcBaseCntrl* baseCntrl, int32_t, int32_t chip, bool)
    : m_attrList(attrList),
      m_statusFunc(this, &TRcTOR866::GetStatusString, nullptr, "m_torStatusFunc", MvAttrAccessReadOnly,
                   MvAttrCategoryInternal, MvAttrVisibilityPrivate, Tor866AttrNumber(control, chip),
                   Tor866Alias("tor866 Status", chip).c_str()),
      m_configFunc(this, &TRcTOR866::GetConfigString, nullptr, "m_torConfigFunc", MvAttrAccessReadOnly,
                   MvAttrCategoryInternal, MvAttrVisibilityPrivate, Tor866AttrNumber(control, chip),
                   Tor866Alias("tor866 Config", chip).c_str()),
      m_trigPos(-1.0, "m_trigPos", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                Tor866AttrNumber(control, chip), "tor866TrigPos"),
      m_sparsPipe(-1.0, "m_sparsPipe", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                  Tor866AttrNumber(control, chip), "tor866SparsPipe"),
      m_dPortSetXOr(0, "m_dPortSet_XOr", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                    MvAttrVisibilityPrivate, Tor866AttrNumber(control, chip),
                    Tor866Alias("tor866 DPortXOR", chip).c_str()),
      m_mainCtrlBXOr(0, "m_mainCtrlB_XOr", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                     MvAttrVisibilityPrivate, Tor866AttrNumber(control, chip),
                     Tor866Alias("tor866 mCntrlBXOR", chip).c_str()),
      m_control(control), m_desc(desc), m_dPortShadow(Tor866DPortInitial), m_chip(chip),
      m_dma64BitsOn(0, "m_torDma64BitsOn", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                    MvAttrVisibilityPrivate, Tor866AttrNumber(control, chip),
                    Tor866Alias("tor866Dma64", chip).c_str()),
      m_firCoef(0, "m_torFirCoef", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                Tor866AttrNumber(control, chip), Tor866Alias("tor866FirCoef", chip).c_str()),
      m_idleValue(0x1000000, "m_torIdleValue", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                  MvAttrVisibilityPrivate, Tor866AttrNumber(control, chip),
                  Tor866Alias("tor866IdleValue", chip).c_str()),
      m_strBeforeAcq(this, &TRcTOR866::GetTimerBeforeAcq, nullptr, "m_strDdrPoolBeforeAcq",
                     MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                     Tor866AttrNumber(control, chip), Tor866Alias("tor866 ddrPoolBeforeAcq", chip).c_str()),
      m_strBeforeRead(this, &TRcTOR866::GetTimerBeforeRead, nullptr, "m_strDdrPoolBeforeRead",
                      MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                      Tor866AttrNumber(control, chip), Tor866Alias("tor866 ddrPoolBeforeRead", chip).c_str()),
      m_strAfterRead(this, &TRcTOR866::GetTimerAfterRead, nullptr, "m_ddrPoolAfterRead", MvAttrAccessReadOnly,
                     MvAttrCategoryInternal, MvAttrVisibilityPrivate, Tor866AttrNumber(control, chip),
                     Tor866Alias("tor866 ddrPoolAfterRead", chip).c_str()),
      m_listReadMemory(ChipListName("ReadMemory TOR", chip)),
      m_listWriteMemory(ChipListName("WriteMemory TOR", chip)),
      m_listReadLookUp(ChipListName("ReadLookUp TOR", chip)),
      m_listWriteLookUp(ChipListName("WriteLookUp TOR", chip)),
      m_listEndDataReadOut(ChipListName("EndDataReadOut TOR", chip)),
      m_listWriteGen(ChipListName("WriteGen TOR", chip)), m_baseCntrl(baseCntrl)
{
    try {
        RegisterAttributes();
        DefineRegisters(control);
        ReadIni(ini);
    } catch (...) {
        // A constructor that throws (an allocation that fails) runs no
        // destructor: the list would keep the attributes registered so far,
        // members of a part that is gone.
        RemoveAttributes();
        throw;
    }
}

TRcTOR866::~TRcTOR866()
{
    RemoveAttributes();
}

void TRcTOR866::RemoveAttributes()
{
    for (UTlAttrA* attribute : std::initializer_list<UTlAttrA*>{
             &m_statusFunc, &m_configFunc, &m_strBeforeAcq, &m_strBeforeRead, &m_strAfterRead, &m_dma64BitsOn,
             &m_firCoef, &m_idleValue, &m_dPortSetXOr, &m_mainCtrlBXOr, &m_trigPos, &m_sparsPipe}) {
        m_attrList.RemoveAttribute(attribute);
    }
}

void TRcTOR866::RegisterAttributes()
{
    for (UTlAttrA* attribute :
         std::initializer_list<UTlAttrA*>{&m_statusFunc, &m_configFunc, &m_strBeforeAcq, &m_strBeforeRead,
                                          &m_strAfterRead, &m_dma64BitsOn, &m_firCoef}) {
        m_attrList.AddAttribute(attribute);
    }
    if (m_desc.GetNbrOfGenChannels() > 0) {
        m_attrList.AddAttribute(&m_idleValue);
    }
    m_attrList.AddAttribute(&m_dPortSetXOr);
    m_attrList.AddAttribute(&m_mainCtrlBXOr);
    if (m_chip == 0) {
        m_attrList.AddAttribute(&m_trigPos);
        m_attrList.AddAttribute(&m_sparsPipe);
    }
}

void TRcTOR866::DefineRegisters(HW_Control* control)
{
    char prefix[256];
    std::snprintf(prefix, sizeof prefix, "#%1d TOR866", m_chip);
    const int32_t base = Tor866RegisterBase + Tor866ChipStride * m_chip;
    const auto define = [&](int32_t offset) {
        m_registers[offset / 4] =
            std::make_unique<HW_Reg32Bit>(control, prefix, Tor866RegisterNames[offset / 4], base + offset);
    };
    for (int32_t offset = 0x00; offset <= 0x44; offset += 4) {
        define(offset);
    }
    for (int32_t offset = 0x80; offset <= 0xF8; offset += 4) {
        define(offset);
    }
    m_registers[StatusRegister / 4] = std::make_unique<HW_Reg32BitRO>(
        control, prefix, Tor866RegisterNames[StatusRegister / 4], base + StatusRegister);
    for (int32_t offset = 0x48; offset <= 0x78; offset += 4) {
        define(offset);
    }
    define(Identifier);
    if (m_chip == 0) {
        m_multiFormatted =
            std::make_unique<HW_Reg32Bit>(control, "Multi-TOR Formatted R/W", Tor866MultiFormattedAddress);
        m_multiCommand = std::make_unique<HW_Reg32Bit>(control, "Multi-TOR Main Command Register",
                                                       Tor866MultiCommandAddress);
    }
}

void TRcTOR866::ReadIni(const UTlIniFile& ini)
{
    Tor866Ini& values = Ini();
    Tor866ReadKey(ini, "TOR866_STOPDELAY_NS=", values.stopDelayNs);
    Tor866ReadKey(ini, "TOR866_DDR_MEMORY_TIMEOUT_CHECK=", values.ddrTimeoutCheck);
    Tor866ReadKey(ini, "TOR866_MIN_STOPGRPS=", values.minStopGrps);
    Tor866ReadKey(ini, "TOR866_MIN_STOPGRPS_FPGA_DDR2=", values.minStopGrpsFpgaDDr2);
    Tor866ReadKey(ini, "TOR866_MIN_STOPGRPS_QW1066=", values.minStopGrpsQW1066);
    Tor866ReadChipKeys(ini, "TOR866_D_PORTSET_FULLSETUP_TOR", values.dPortFullSetup);
    Tor866ReadChipKeys(ini, "TOR866_D_PORTSET_RELOADSETUP_TOR", values.dPortReloadSetup);
    Tor866ReadKey(ini, "TOR866_D_PORTSET_READDESCRIPTOR=", values.dPortReadDescriptor);
    Tor866ReadKey(ini, "TOR866_D_PORTDIRECTDATA_BEFOREDESCRIPTOR=", values.directDataBeforeDescriptor);
    Tor866ReadChipKeys(ini, "TOR866_D_PORTDIRECTDATA_BEFOREDATA_TOR", values.directDataBeforeData);
    Tor866ReadChipKeys(ini, "TOR866_D_PORTSET_READMEMORY_TOR", values.dPortReadMemory);
    Tor866ReadKey(ini, "TOR866_D_PORTSET_READMEMORY_DESCEXTMEM_MODESEQ_TOR0=", values.dPortReadMemoryDescExt);
    Tor866ReadKey(ini, "TOR866_D_PORTSET_ENDDATAREADOUT_FLUSH=", values.dPortEndFlush);
    Tor866ReadKey(ini, "TOR866_D_PORTSET_ENDDATAREADOUT_SETIDLE=", values.dPortEndIdle);
    Tor866ReadKey(ini, "TOR866_PRETRIGGER_MIN_BLOCKS=", values.preTrigMinBlocks);
    Tor866ReadKey(ini, "TOR866_PRETRIGGER_DELAY_NS=", values.preTrigDelayNs);
    Tor866ReadKey(ini, "TOR866_ADDRA_ADDRB_LOG_FOR_BM=", values.logForBM);
    Tor866ReadKey(ini, "TOR866_KX858_DDR_BLOCK_PAGE_SIZE=", values.ddrBlockPageSize);
}

HW_RegisterA& TRcTOR866::Reg(Register offset) const
{
    return *m_registers[offset / 4];
}

const DDrDevice* TRcTOR866::Device() const
{
    return m_control != nullptr ? dynamic_cast<const DDrDevice*>(&m_control->GetDevice()) : nullptr;
}

// Load lists.

void TRcTOR866::AddToCommonLoadLists(HW_Control* control)
{
    control->AddToList(&Reg(Identifier), "Version");
    if (m_chip == 0) {
        control->AddToList(&Reg(MainControlB), "ForcedTrigger");
        control->AddToList(&Reg(MainCommand), "ForcedTrigger");
        for (const Register reg : {DPortDirectAddr, DPortDirectData, DescCurrentAddr, DPortSetting}) {
            control->AddToList(&Reg(reg), "ReadDescriptor");
        }
        if (m_baseCntrl != nullptr) {
            m_baseCntrl->AddBoardFunctioSettingsToLoadLists("ReadDescriptor", control);
        }
        control->AddToList(&Reg(MainCommand), "ResetTimeStamps");
    }
    for (const Register reg : {DPortDirectAddr, DPortDirectData, DescCurrentAddr, DPortSetting}) {
        control->AddToList(&Reg(reg), "WriteDescriptor");
    }
    for (const Register reg : {DPortSetting, CPortReadFormat, SegmentDepth, SegReadCurDepth, MemReadStartAddr,
                               MemReadCurrentAddr}) {
        control->AddToList(&Reg(reg), m_listReadMemory.c_str());
    }
    if (m_baseCntrl != nullptr) {
        m_baseCntrl->AddBoardFunctioSettingsToLoadLists(m_listReadMemory.c_str(), control);
    }
    control->AddToList(&Reg(CPortLookupAddr), m_listReadLookUp.c_str());
    control->AddToList(&Reg(CPortLookupAddr), m_listWriteLookUp.c_str());
    for (const Register reg : {CPortWriteFormat, SegWriteCurDepth, MemWriteStartAddr, MemWriteCurrentAddr}) {
        control->AddToList(&Reg(reg), m_listWriteMemory.c_str());
    }
    control->AddToList(&Reg(DPortSetting), m_listEndDataReadOut.c_str());
    control->AddToList(&Reg(DPortSetting), m_listEndDataReadOut.c_str());
}

void TRcTOR866::AddGenOps(HW_Control* control)
{
    control->AddToList(&Reg(MainCommand), "GenForcedTrigger");
    control->AddToList(&Reg(MemWriteCurrentAddr), m_listWriteGen.c_str());
    control->AddToList(&Reg(CPortWriteFormat), m_listWriteGen.c_str());
}

void TRcTOR866::AddToGenLoadLists(HW_Control* control)
{
    AddToCommonLoadLists(control);
    AddGenOps(control);
}

void TRcTOR866::AddToDigLoadLists(HW_Control* control)
{
    for (int32_t offset = 0x00; offset <= 0x44; offset += 4) {
        control->AddToList(&Reg(static_cast<Register>(offset)), "FullSetup");
    }
    for (int32_t offset = ABPortPowerEnable; offset <= CPortWriteFormat; offset += 4) {
        control->AddToList(&Reg(static_cast<Register>(offset)), "FullSetup");
    }
    for (const Register reg :
         {MemReadStartAddr, MemWriteStartAddr, DescFirstAddrAcq, DescFirstAddrGen, SegmentDepth,
          SegReadCurDepth, SegWriteCurDepth, SegmentNumber, SegReadCurNumber, SegWriteCurNumber,
          PreTrigCounter, PostTrigCounter, GPCounter1, GPCounter2, MainControlA, MainControlB, MainCommand}) {
        control->AddToList(&Reg(reg), "FullSetup");
    }
    control->AddToList(&Reg(SegmentDepth), "ReloadSetup");
    control->AddToList(&Reg(MainControlB), "ReloadSetup");
    if (m_chip == 0) {
        control->AddToList(&Reg(DPortDirectAddr), "FullSetup", "ReloadSetup");
        control->AddToList(&Reg(DPortDirectData), "FullSetup", "ReloadSetup");
    }
    control->AddToList(&Reg(DPortSetting), "FullSetup", "ReloadSetup");
    control->AddToList(&Reg(DPortClockTiming), "FullSetup");
    AddToCommonLoadLists(control);
    if (!m_desc.IsPureDigitizer()) {
        AddGenOps(control);
    }
}

// Set-up.

DDrSettlingTime TRcTOR866::ConfigureForInit(HW_ListExec& list)
{
    uint32_t readFormat = 0x40FF0000;
    if (m_desc.GetNbrOfGenChannels() > 0 && !(m_chip == 0 && m_desc.GetNbrOfDigChannels() > 0)) {
        readFormat = 0x40FF0007;
    }
    uint32_t clockTiming = 0x1E0F0F;
    switch (static_cast<uint32_t>(m_desc.GetChanCombination())) {
    case 5:
    case 6:
        clockTiming = 0x020F0F;
        break;
    case 0:
    case Tor866CombinationKV3966:
    case Tor866CombinationQNT8677:
    case Tor866CombinationSingle:
        clockTiming = m_desc.GetFPGALinks() == 3 ? 0x161212 : 0x020F0F;
        break;
    default:
        break;
    }
    Write(list, Reg(CPortReadFormat), readFormat);
    Write(list, Reg(DPortClockTiming), clockTiming);
    Write(list, Reg(MemReadStartAddr), 0);
    Write(list, Reg(MemReadCurrentAddr), 0);
    return DDrSettlingTime();
}

void TRcTOR866::WriteDPortSetting(uint32_t override)
{
    Reg(DPortSetting).SetVal(ChooseValueToWriteIn_DPortSet(m_dPortShadow, override));
}

void TRcTOR866::WriteMainCtrlB()
{
    Reg(MainControlB).SetVal(m_mainCtrlBShadow ^ static_cast<uint32_t>(m_mainCtrlBXOr.Get()));
}

uint32_t TRcTOR866::ChooseValueToWriteIn_DPortSet(uint32_t shadow, uint32_t override) const
{
    return override != 0 ? override : shadow ^ static_cast<uint32_t>(m_dPortSetXOr.Get());
}

DDrSettlingTime TRcTOR866::ConfigureForNewSetup(const TRcChannelSetup&, const TRcLUVSetup& luv,
                                                const TRcZkbusSetup& zkbus, const TRcTbSetup& tb,
                                                const TRcBoardConfA& conf, const TRcTriggerSetup& trigger,
                                                const TRcAcqSetup& acq, const TRcBoardDelay& delay)
{
    // The counter that holds the trigger off counts events or time steps,
    // whichever the hold-off type asks for.
    const uint32_t holdOffCount = trigger.GetTrigHoldType() != 0
                                      ? static_cast<uint32_t>(trigger.GetTrigHoldByEventsValue())
                                      : tb.GetTrigHoldByTimeCount();
    return NewSetup(luv, zkbus, tb, conf, acq, delay.GetDelay(), delay.GetTDCTimePerBin(), holdOffCount);
}

DDrSettlingTime TRcTOR866::NewSetup(const TRcLUVSetup& luv, const TRcZkbusSetup& zkbus, const TRcTbSetup& tb,
                                    const TRcBoardConfA& conf, const TRcAcqSetup& acq, double boardDelay,
                                    double tdcTimePerBin, uint32_t holdOffCount)
{
    constexpr UTlVar::Status coherent = UTlVar::Status::Coherent;
    const Tor866Ini& ini = Ini();
    if (m_useDPort) {
        WaitDDRMemoryBeforeAcq();
    }
    m_delayCorrection = boardDelay;
    m_acqGroup = tb.GetAcqGroup(coherent);
    m_tdcTimePerBin = tdcTimePerBin;
    m_nomTrigDelay = tb.GetDelay(coherent);
    m_hInterval = tb.GetSampInterval(coherent);

    const TRcDescBoardA::AcqMode mode = acq.GetAcqMode(coherent);
    const TRcDescBoardA::AcqModeFlag flags = acq.GetAcqModeFlags(coherent);
    const bool qwFifo = acq.GetIsQW1066Fifo(coherent);
    const bool startOnTrig = acq.GetStartOnTrig(coherent);
    const TRcTbSetup::MemoryUsage usage = tb.GetMemUsage(coherent);
    m_useDPort = usage > 0 || IsFpgaMode(mode) || qwFifo;
    m_descInExtMem = usage == TRcTbSetup::MemoryExternal;
    m_bankToUse = 0;
    m_nbrBanks = tb.GetMemBanks(coherent);
    m_firstReadoutAfterSetup = true;
    m_nbrAcquiredSegments = -1;
    StartRunOfSegments();

    m_extMemoryBlocks = 0;
    if (HasExternalMemory(mode, flags, m_desc)) {
        const uint64_t depth =
            m_desc.GetMemDepthPerChanInSamples(static_cast<TRcDescBoardA::AcqMode>(0), flags, false, false);
        m_extMemoryBlocks = depth / static_cast<uint64_t>(AtLeastOne(m_desc.GetNbrOfADCsPerChannel()));
        if (m_extMemoryBlocks == Tor866LimitBlocks) {
            m_extMemoryBlocks = Tor866LimitBlocks + 1;
        }
    }

    const MvCkState clock = tb.GetClockState(coherent);
    if (clock == MvCkExtContinuous) {
        m_hInterval = 1.0 / tb.GetExtCkSampFreq(coherent);
        m_nomTrigDelay =
            static_cast<double>(tb.GetExtClkDelay(coherent) - tb.GetMemSamples(coherent)) * m_hInterval;
    }
    m_useTDC = conf.GetUseTDC();
    m_startOnTrigLike = clock == MvCkExtStartStop || startOnTrig || qwFifo;

    const auto combination = static_cast<uint32_t>(m_desc.GetChanCombination());
    m_nbrTORsPerSignal =
        combination == Tor866CombinationSingle ? 1 : AtLeastOne(luv.GetTotNbrTORsPerSignal());
    m_indexInSignal = m_chip % m_nbrTORsPerSignal;

    const int32_t perAdc = conf.GetNbrTORsPerADC();
    const int32_t timebase = m_desc.GetTimebaseType();
    auto type = TRcTOR866ConfigA::Single_x1;
    if (perAdc == 1) {
        if (timebase == Tor866TimebaseSingleB) {
            type = TRcTOR866ConfigA::Single_x1_B;
        } else if (m_nbrTORsPerSignal == 2) {
            type = TRcTOR866ConfigA::Interlaced_x2;
        } else if (m_nbrTORsPerSignal == 4) {
            type = TRcTOR866ConfigA::Interlaced_x4;
        }
    } else {
        type = TRcTOR866ConfigA::CascadeType(m_indexInSignal % AtLeastOne(perAdc), perAdc, m_chip);
    }
    if (timebase == Tor866TimebaseQW1066) {
        m_config = TRcTOR866ConfigQW1066(type, conf);
    } else if (combination == Tor866CombinationKV3966) {
        m_config = TRcTOR866ConfigKV3966(type, conf);
    } else if (combination == Tor866CombinationQNT8677) {
        m_config = TRcTOR866ConfigQNT8677(type, conf);
    } else {
        m_config = TRcTOR866ConfigStd(type, conf, m_firCoef.Get());
    }
    m_config.GetInfo();
    Reg(ABPortPowerEnable).SetVal(m_config.GetWord(TRcTOR866ConfigA::AbPortPowerEnable));
    Reg(ABPortSetting).SetVal(m_config.GetWord(TRcTOR866ConfigA::AbPortSetting));
    Reg(ABPortProcessing).SetVal(m_config.GetWord(TRcTOR866ConfigA::AbPortProcessing));

    const int32_t sparserBin = conf.GetTorSparserBin();
    int64_t phase = static_cast<int64_t>(std::ldexp(1.0, std::clamp(sparserBin, -1, 40))) * m_indexInSignal /
                    m_nbrTORsPerSignal;
    if (perAdc < m_nbrTORsPerSignal && perAdc != 1) {
        phase = m_indexInSignal % AtLeastOne(perAdc);
    }
    uint32_t sparsing = 1u << 20;
    sparsing = Field(sparsing, 0x7, 4, static_cast<uint32_t>(sparserBin));
    sparsing = Field(sparsing, 0x7, 8, static_cast<uint32_t>(conf.GetTorSparserDec()));
    sparsing = Field(sparsing, 0x1, 12, static_cast<uint32_t>(conf.GetTorSparserFive()));
    sparsing = Field(sparsing, 0xF, 0, static_cast<uint32_t>(phase));
    Reg(ABPortExtrSparsing).SetVal(sparsing);

    const Register bPorts[6] = {static_cast<Register>(0x1C), static_cast<Register>(0x18),
                                static_cast<Register>(0x20), static_cast<Register>(0x28),
                                static_cast<Register>(0x24), static_cast<Register>(0x2C)};
    for (size_t i = 0; i < m_bPortTimings.size(); ++i) {
        Reg(bPorts[i]).SetVal(m_bPortTimings[i]);
    }
    Reg(YPortSetting).SetVal(m_config.GetWord(TRcTOR866ConfigA::YPortSetting));
    Reg(YPortPowerEnable).SetVal(m_config.GetWord(TRcTOR866ConfigA::YPortPowerEnable));
    Reg(YPortSparsing).SetVal(0);
    Reg(YPortIdleValue).SetVal(0);

    const int64_t memorySize = m_useDPort
                                   ? UTlFunc::Clip_s64Tos32(static_cast<int64_t>(m_extMemoryBlocks) - 2)
                                   : IntMemoryBlocks - 2;
    Reg(CPortDataMemorySize).SetVal(static_cast<uint32_t>(memorySize) << 4);
    Reg(CPortWriteFormat).SetVal(0);

    if (m_useDPort) {
        m_dPortShadow |= Tor866DPortIdle;
    }
    if (IsFpgaMode(mode) || qwFifo) {
        m_dPortShadow = Field(m_dPortShadow, 0xFF, 0, (m_dPortShadow & 0x80) | 0x2E);
        m_dPortShadow &= ~(0x300u | Tor866DPortIdle | Tor866DPortConversion);
        m_dPortShadow |= 1u << 17;
    } else {
        m_dPortShadow = Tor866DPortInitial;
    }
    WriteDPortSetting(static_cast<uint32_t>(ini.dPortFullSetup[m_chip & 3].load()));

    const bool clockSlave = zkbus.IsAClockSlave();
    const bool descExt = m_descInExtMem;
    uint32_t mainA = 0;
    if (m_useDPort || mode == Tor866ModeFpgaInternal || qwFifo) {
        mainA = Field(mainA, 0x3, 0, 1);
    }
    mainA = Field(mainA, 0x1, 24, startOnTrig ? 1 : 0);
    mainA = Field(mainA, 0x3, 14, startOnTrig ? 3 : 2);
    mainA = Field(mainA, 0x1, 16, m_desc.GetIsNotRevA() && combination == Tor866CombinationKV3966 ? 1 : 0);
    mainA = Field(mainA, 0x1, 17, clockSlave ? 0 : GetTSClkPolValue(tb, zkbus, conf) & 1);
    if (m_chip == 0 && !clockSlave) {
        mainA = Field(mainA, 0x1, 18, 1);
        mainA = Field(mainA, 0x1, 19, startOnTrig ? 0 : 1);
        mainA = Field(mainA, 0x3, 4, descExt ? (startOnTrig ? 3 : 1) : 0);
    } else {
        mainA = Field(mainA, 0x3, 4, descExt && !startOnTrig ? 1 : 3);
    }
    mainA = Field(mainA, 0x3, 12, 0);
    mainA = Field(mainA, 0xF, 25, 0xF);
    Reg(MainControlA).SetVal(mainA);

    const int32_t segments = tb.GetMemSegments(coherent);
    const int32_t banks = m_nbrBanks;
    uint32_t mainB = 0;
    if (static_cast<int64_t>(segments) * banks > 1 && (banks > 1 || (mode == 0 && flags == 6))) {
        mainB = Field(mainB, 0x1, 17, 1);
        if (banks > 1) {
            mainB = Field(mainB, 0x3, 20, 1);
        }
    }
    if (startOnTrig) {
        if (mode != Tor866ModeEleven) {
            mainB = Field(mainB, 0x3, 20, 2);
        }
    } else {
        mainB = Field(mainB, 0x1, 19, banks <= 1 && mode != Tor866ModeFpgaDDr2 ? 1 : 0);
        mainB = Field(mainB, 0x3, 22, 1);
    }
    mainB = Field(mainB, 0x1, 18, 1);
    if (descExt) {
        mainB = Field(mainB, 0x3, 28, 1);
    }
    if (mode == Tor866ModeEleven) {
        mainB = Field(mainB, 0x3, 22, 1);
        mainB = Field(mainB, 0x3, 26, 1);
    }
    m_mainCtrlBShadow = mainB;
    WriteMainCtrlB();
    Reg(MainCommand).SetVal(0);
    Reg(MemWriteStartAddr).SetVal(0);

    m_nbrSegmentsPerBank = segments;
    m_nbrSegmentsMinusOne = segments * banks - 1;
    Reg(SegmentNumber).SetVal(static_cast<uint32_t>(m_nbrSegmentsMinusOne));
    m_torSegmentDepthPerTOR_InBlocks = UTlFunc::Clip_u64Tos32(conf.GetTorSegmentDepthPerTOR());
    Reg(SegmentDepth).SetVal(static_cast<uint32_t>(m_torSegmentDepthPerTOR_InBlocks));
    Reg(SegWriteCurDepth).SetVal(static_cast<uint32_t>(m_torSegmentDepthPerTOR_InBlocks));

    const int64_t segmentCount = static_cast<int64_t>(m_nbrSegmentsMinusOne) + 1;
    m_descStartAddr = descExt
                          ? UTlFunc::Clip_s64Tos32(static_cast<int64_t>(m_extMemoryBlocks) - 2 * segmentCount)
                          : IntMemoryBlocks - m_nbrSegmentsMinusOne - 2;
    Reg(DescFirstAddrAcq).SetVal(static_cast<uint32_t>(m_descStartAddr) << 4);
    Reg(DescCurrentAddr).SetVal(static_cast<uint32_t>(m_descStartAddr) << 4);

    DDrLogTOR(
        Device(),
        "TRcTOR866::ConfigureForNewSetup->(memory configuration registers)\n   The TOR866 will start "
        "acquiring at address (m_MemWrStartP->RequestedVal()): 0x%X into the (m_useDPort) '%s' memory\n   He "
        "will get (m_nbrSegmentsMinusOne): %d+1 segments\n   The segments Depth will be "
        "(m_torSegmentDepthPerTOR): 0x%X\n   The segments descriptors will be written since address "
        "(m_descStartAddr): 0x%X\n",
        Reg(MemWriteStartAddr).RequestedVal(), m_useDPort ? "external" : "internal", m_nbrSegmentsMinusOne,
        static_cast<uint32_t>(m_torSegmentDepthPerTOR_InBlocks), static_cast<uint32_t>(m_descStartAddr));

    Reg(static_cast<Register>(0x14)).SetVal(0x1000FF);
    Reg(static_cast<Register>(0x0C)).SetVal(0x01EF2FF2);
    Reg(static_cast<Register>(0x10)).SetVal(0x12F12003);
    Reg(GPCounter1).SetVal(holdOffCount);
    Reg(PreTrigCounter).SetVal(static_cast<uint32_t>(conf.GetTorPreTrigPerTOR()));
    Reg(PostTrigCounter).SetVal(static_cast<uint32_t>(conf.GetTorPostTrigPerTOR()));
    if (m_chip == 0 && m_useDPort) {
        Reg(DPortDirectAddr).SetVal(4);
        Reg(DPortDirectData).SetVal(static_cast<uint32_t>(ini.directDataBeforeData[0].load()));
    }
    m_invertDataOrder = conf.GetInvertDataOrder();
    ExtractSparsingFactor(conf);
    CalculateTrigPointVars(mainA, m_config.GetWord(TRcTOR866ConfigA::AbPortSetting), sparsing, m_trigVars);
    // The period is worked out in the caller's rounding mode: one a rounding
    // below a whole picosecond is that picosecond, not the one before.
    m_timeStampPeriodPs = static_cast<int32_t>(UTlFunc::WholeSteps(conf.GetTStampPeriod() * 1e12));
    return DDrSettlingTime();
}

void TRcTOR866::ConfigureForSetupReload()
{
    if (m_useDPort) {
        WaitDDRMemoryBeforeAcq();
    }
    Reg(SegmentDepth).SetVal(static_cast<uint32_t>(m_torSegmentDepthPerTOR_InBlocks));
    WriteMainCtrlB();
    if (m_useDPort) {
        m_dPortShadow |= Tor866DPortIdle;
    }
    WriteDPortSetting(static_cast<uint32_t>(Ini().dPortReloadSetup[m_chip & 3].load()));
    if (m_chip == 0 && m_useDPort) {
        Reg(DPortDirectAddr).SetVal(4);
        Reg(DPortDirectData).SetVal(static_cast<uint32_t>(Ini().directDataBeforeData[0].load()));
    }
    m_firstReadoutAfterSetup = true;
    m_nbrAcquiredSegments = -1;
    StartRunOfSegments();
}

void TRcTOR866::ConfigureForReset(const TRcBaseCntrl::ResetType&) {}

void TRcTOR866::ExtractSparsingFactor(const TRcBoardConfA& conf)
{
    int32_t factor = 1;
    for (int32_t i = 0; i < conf.GetTorSparserBin(); ++i) {
        factor *= 2;
    }
    for (int32_t i = 0; i < conf.GetTorSparserFive(); ++i) {
        factor *= 5;
    }
    for (int32_t i = 0; i < conf.GetTorSparserDec(); ++i) {
        factor *= 10;
    }
    m_sparsingFactor = factor;
}

void TRcTOR866::CalculateTrigPointVars(uint32_t mainSetA, uint32_t abPortSetting, uint32_t abSparsing,
                                       TOR866TriggerPntVars& vars)
{
    switch ((mainSetA >> 14) & 0x3) {
    case 0:
        vars.wordOffset = 1.0;
        break;
    case 1:
        vars.wordOffset = 0.0;
        break;
    default:
        vars.wordOffset = -2.0;
        break;
    }
    vars.pipe = static_cast<uint32_t>(m_desc.GetChanCombination()) == Tor866CombinationKV3966 ? 16.0 : 0.0;
    m_sparsPipe.Set(vars.pipe, UTlAttrA::Consistency::UpdateAttribute);
    const uint32_t clockMode = (abPortSetting >> 4) & 0x7;
    vars.muxFactorA = clockMode == 2 || clockMode == 3 ? 1.0 : 2.0;
    vars.muxFactorB = (abPortSetting & 0x3) > 1 ? 2.0 : 1.0;
    vars.muxFactor = vars.muxFactorA * vars.muxFactorB;
    vars.extractionFactor = ((abSparsing >> 16) & 0x3) != 0 ? 2.0 : 1.0;
}

uint8_t TRcTOR866::GetTSClkPolValue(const TRcTbSetup& tb, const TRcZkbusSetup& zkbus,
                                    const TRcBoardConfA& conf) const
{
    const double f = conf.GetADCSampleRate();
    const bool model77 = static_cast<int32_t>(m_desc.GetModelId()) == 77;
    int32_t value = 0;
    if (tb.GetClockState(UTlVar::Status::Coherent) != MvCkExtContinuous) {
        value = !zkbus.IsAnZKBUS() && (!model77 || f < 1e9) ? 0 : 1;
    } else if (zkbus.IsAnZKBUS()) {
        if (zkbus.GetZKBus2CkDelay() == 1) {
            value = f >= 1.136e9 && f <= 1.98e9 ? 0 : 1;
        } else {
            value = f >= 1.048e9 && f <= 1.814e9 ? 0 : 1;
        }
    } else if (static_cast<uint32_t>(m_desc.GetChanCombination()) == Tor866CombinationKV3966) {
        value = conf.GetVco_div4() == 1 && f >= 5e8 ? 0 : 1;
    } else if (m_desc.IsRepeater() && (m_desc.GetBoardType() == 1 || m_desc.GetBoardType() == -9)) {
        value = 0;
    } else if (model77) {
        value = f < 1e9 ? 0 : 1;
    } else {
        value = f >= 1.35e9 ? 0 : 1;
    }
    return UTlFunc::Clip_s32Tou8(value);
}

DDrStatus TRcTOR866::RealNbrSamples(uint64_t nomSamples, double sampTime, int32_t acqGroup,
                                    int32_t nbSegments, int32_t nbrBanks, double maxInterChannelDelay,
                                    const TRcDesc& desc, const TRcTbSetup::MemoryUsage& memoryUsage,
                                    uint64_t* nbrGroupP, uint64_t* realNbrSamplesP, uint64_t* nbrStopGrpP,
                                    uint64_t* nbrReservedGrpP, uint64_t* maxNomSamplesP)
{
    const Tor866Ini& ini = Ini();
    const int64_t segments = static_cast<int64_t>(nbSegments) * nbrBanks;
    int64_t reserved = 0;
    if (memoryUsage == TRcTbSetup::MemoryInternal) {
        reserved = segments + 1;
    } else if (memoryUsage == TRcTbSetup::MemoryExternal) {
        reserved = 2 * segments;
    }
    const auto combination = static_cast<uint32_t>(desc.GetChanCombination());
    double stopDelay = ini.stopDelayNs.load();
    if (combination == Tor866CombinationKV3966) {
        stopDelay *= 1.9;
    } else if (combination == Tor866CombinationSingle) {
        stopDelay *= 2;
    }
    int32_t minStopGroups = ini.minStopGrps.load();
    if (desc.GetTimebaseType() == Tor866TimebaseQW1066) {
        minStopGroups = ini.minStopGrpsQW1066.load();
    } else if (memoryUsage != TRcTbSetup::MemoryInternal && desc.GetFPGALinks() == 3) {
        minStopGroups = ini.minStopGrpsFpgaDDr2.load();
    }
    const int32_t group = AtLeastOne(acqGroup);
    const int32_t delaySamples =
        UTlFunc::TruncOrZero_f64Tos32(UTlFunc::WholeSteps(stopDelay * 1e-9 / sampTime) +
                                      UTlFunc::WholeSteps(maxInterChannelDelay / sampTime));
    // The minimum comes from the ini file as written: its product with the
    // group is taken in 64 bits and held to the 32 bits of the stop samples,
    // so that a large minimum asks for the most samples rather than wrapping
    // round to a few or to none.
    const int32_t stopSamples =
        std::max(UTlFunc::Clip_s64Tos32(int64_t{minStopGroups} * group), delaySamples);
    uint64_t total = nomSamples + static_cast<uint64_t>(static_cast<int64_t>(stopSamples));
    if (memoryUsage != TRcTbSetup::MemoryInternal) {
        const uint64_t page =
            static_cast<uint64_t>(group) *
            static_cast<uint64_t>(desc.GetFPGALinks() == 3 ? 96 : std::max(ini.ddrBlockPageSize.load(), 1));
        total = CeilDiv(total, page) * page;
    }
    const uint64_t nbrGroup = CeilDiv(total, static_cast<uint64_t>(group));
    const uint64_t nbrStopGrp = CeilDiv(static_cast<uint64_t>(static_cast<int64_t>(stopSamples)), group);
    const uint64_t realSamples = nbrGroup * static_cast<uint64_t>(group);
    const uint64_t maxNomSamples = realSamples - static_cast<uint64_t>(static_cast<int64_t>(stopSamples));
    for (const auto& [target, value] :
         {std::pair{nbrGroupP, nbrGroup}, std::pair{realNbrSamplesP, realSamples},
          std::pair{nbrStopGrpP, nbrStopGrp}, std::pair{nbrReservedGrpP, static_cast<uint64_t>(reserved)},
          std::pair{maxNomSamplesP, maxNomSamples}}) {
        if (target != nullptr) {
            *target = value;
        }
    }
    if (DDrLog::IsTorLogEnabled()) {
        DDrLogTOR(
            nullptr,
            "TRcTOR866::RealNbrSamples->\n       nomSamples: %" PRId64
            ", sampTime: %f[ns], acqGroup: %d, nbSegments: %d, nbrBanks: %d, maxInterChannelDelay: %f\n",
            static_cast<int64_t>(nomSamples), sampTime * 1e9, acqGroup, nbSegments, nbrBanks,
            maxInterChannelDelay);
        DDrLogTOR(nullptr,
                  "   Returned:\n       Groups to be acquired (*nbrGroupP): %" PRId64
                  " , Samples to be acquired (*realNbrSamplesP): %" PRId64
                  " \n       Groups acquired in extra (*nbrStopGrpP): %" PRId64
                  " , Groups than can't be used for acq (desc and lock) (*nbrReservedGrpP): %" PRId64
                  " \n       Max possibles samples for this config (*maxNomSamplesP): %" PRId64 " \n",
                  static_cast<int64_t>(nbrGroup), static_cast<int64_t>(realSamples),
                  static_cast<int64_t>(nbrStopGrp), reserved, static_cast<int64_t>(maxNomSamples));
    }
    return DDrStatus();
}

DDrStatus TRcTOR866::CalcPrePostTrigger(const TRcTbSetup& tb, const TRcLUVSetup& luv, const TRcAcqSetup& acq,
                                        const TRcDesc& desc, const UTlAttrCoherentDouble& trigDelay,
                                        int64_t* preTrigP, int64_t* postTrigP, uint64_t* nbrGroupsP)
{
    constexpr UTlVar::Status coherent = UTlVar::Status::Coherent;
    const Tor866Ini& ini = Ini();
    const int64_t memSamples = tb.GetMemSamples(coherent);
    const double interval = tb.GetSampInterval(coherent);
    const int64_t group = AtLeastOne(tb.GetAcqGroup(coherent));
    uint64_t nbrGroup = 0;
    uint64_t nbrStopGrp = 0;
    // Banks and segments change places here; only their product counts.
    DDrStatus status = RealNbrSamples(
        static_cast<uint64_t>(memSamples), interval, static_cast<int32_t>(group), tb.GetMemBanks(coherent),
        tb.GetMemSegments(coherent), tb.GetMaxInterChannelDelay(coherent), desc, tb.GetMemUsage(coherent),
        &nbrGroup, nullptr, &nbrStopGrp, nullptr, nullptr);
    *nbrGroupsP = nbrGroup;
    const bool startOnTrig = acq.GetStartOnTrig(coherent);
    const MvCkState clock = tb.GetClockState(coherent);
    if (startOnTrig) {
        const auto g = static_cast<int64_t>(CeilDiv(static_cast<uint64_t>(memSamples), 2 * group));
        *preTrigP = *postTrigP = 2 * g;
        *nbrGroupsP = static_cast<uint64_t>(2 * g);
        return status;
    }
    if (clock == MvCkExtStartStop) {
        *preTrigP = static_cast<int64_t>(CeilDiv(static_cast<uint64_t>(memSamples), group)) +
                    AtLeastOne(luv.GetTotNbrTORsPerSignal()) * 320 / group;
        *postTrigP = static_cast<int64_t>(nbrGroup);
        return status;
    }
    double delay = trigDelay.Get(coherent);
    if (static_cast<uint32_t>(desc.GetChanCombination()) == Tor866CombinationKV3966 && delay > 0) {
        delay = 0;
    }
    int64_t v = 0;
    if (clock == MvCkExtContinuous) {
        v = tb.GetExtClkDelay(coherent) - memSamples - UTlFunc::RoundClip_f64Tos32(delay / interval);
    } else {
        v = UTlFunc::TruncOrZero_f64Tos64(UTlFunc::WholeSteps((tb.GetDelay(coherent) - delay) / interval));
    }
    int64_t post = v < 0 ? v / group : (v + group - 1) / group;
    post += static_cast<int64_t>(nbrGroup) + 3 - static_cast<int64_t>(nbrStopGrp);
    int64_t pre = static_cast<int64_t>(nbrGroup) - post;
    if (post <= 0) {
        post = 1;
    }
    const int64_t delaySamples =
        UTlFunc::TruncOrZero_f64Tos64(UTlFunc::WholeSteps(ini.preTrigDelayNs.load() * 1e-9 / interval));
    const int64_t minPre = std::max<int64_t>((delaySamples + group - 1) / group, ini.preTrigMinBlocks.load());
    *preTrigP = std::max(pre, minPre);
    *postTrigP = post;
    return status;
}

bool TRcTOR866::HasExternalMemory(const TRcDescBoardA::AcqMode& mode, const TRcDescBoardA::AcqModeFlag& flags,
                                  const TRcDesc& desc)
{
    return desc.GetMemDepthPerChanInSamples(mode, flags, true, false) > NbrIntSamplesPerChan(desc);
}

// Both factors are signed bytes of the descriptor; a negative product wraps,
// as the unsigned depth it is compared with does.
uint64_t TRcTOR866::NbrIntSamplesPerChan(const TRcDesc& desc)
{
    const int64_t demux = Tor866SignedByte(desc.GetDigMuxFactor());
    const int64_t converters = Tor866SignedByte(desc.GetNbrOfADCsPerChannel());
    return static_cast<uint64_t>(demux * converters * Tor866SamplesPerConverter);
}

int32_t TRcTOR866::MaxNbrIntSegments()
{
    return Tor866MaxIntSegments;
}

void TRcTOR866::SetFirCoef(int32_t coef)
{
    m_firCoef.Set(coef, UTlAttrA::Consistency::UpdateAttribute);
}

void TRcTOR866::SetGEnIdleValue(int32_t value)
{
    m_idleValue.Set(value, UTlAttrA::Consistency::UpdateAttribute);
}

void TRcTOR866::SetDMA64Bits(bool on, bool dmaRead, bool bigEndian)
{
    m_dma64BitsOn.Set(on ? 1 : 0, UTlAttrA::Consistency::UpdateAttribute);
    m_dmaRead = on ? dmaRead : true;
    m_bigEndianDMA = bigEndian;
}

const char* TRcTOR866::GetConfigString() const
{
    return m_config.GetText().c_str();
}

// Acquisition control.

DDrStatus TRcTOR866::Load(const std::string& name) const
{
    return DDrStatus(m_control->Load(name.c_str()));
}

DDrStatus TRcTOR866::LoadAndKeep(const std::string& name, DDrStatus& status) const
{
    const DDrStatus loaded = Load(name);
    HW_KeepLargerCode(status, loaded);
    return loaded;
}

// The chip's pointers are loaded with the board's DMA in little-endian
// order.
void TRcTOR866::LoadLittleEndian(const std::string& name, DDrStatus& status) const
{
    const bool endianSwitch = m_bigEndianDMA && m_baseCntrl != nullptr;
    if (endianSwitch) {
        m_baseCntrl->SetBigEndianDMA(false);
    }
    LoadAndKeep(name, status);
    if (endianSwitch) {
        m_baseCntrl->SetBigEndianDMA(false);
    }
}

DDrStatus TRcTOR866::DirectWords(Register reg, const uint32_t* words, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        m_control->XListAdd(Reg(reg), HW_Control::WriteDev, words[i]);
    }
    m_control->XListExe(nullptr, true);
    return m_control->XListStatus();
}

DDrStatus TRcTOR866::DirectRead(Register reg, uint32_t count, uint32_t* out)
{
    m_control->XListAdd(Reg(reg), HW_Control::ReadDev, count);
    const int32_t words = m_control->XListExe(out, true);
    DDrStatus status = m_control->XListStatus();
    if (words != static_cast<int32_t>(count)) {
        HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_IO_READ));
    }
    return status;
}

uint32_t TRcTOR866::ReadStatus() const
{
    uint32_t value = 0;
    m_control->XListAdd(Reg(StatusRegister), HW_Control::ReadDev, 1);
    m_control->XListExe(&value, true);
    return value;
}

DDrStatus TRcTOR866::AcqLock()
{
    uint32_t marker[WordsPerBlock];
    std::fill(std::begin(marker), std::end(marker), LockMarker);
    InternalDeviceIO(LockMarkerAddress, WordsPerBlock, marker, 1, 0);
    return AcqIsLocked() ? DDrStatus() : DDrStatus(MORVANE_ERROR_INSTRUMENT_ACQ_NOT_LOCKED);
}

DDrStatus TRcTOR866::AcqUnlock()
{
    uint32_t zeros[WordsPerBlock] = {};
    InternalDeviceIO(LockMarkerAddress, WordsPerBlock, zeros, 1, 0);
    // A marker not read back may still hold the lock: the zeros the read
    // left would read as unlocked.
    bool locked = false;
    if (const DDrStatus read = ReadLockMarker(&locked); read.GetSeverity() > 1) {
        return read;
    }
    return locked ? DDrStatus(MORVANE_ERROR_IO_WRITE) : DDrStatus();
}

bool TRcTOR866::AcqIsLocked()
{
    bool locked = false;
    ReadLockMarker(&locked);
    return locked;
}

DDrStatus TRcTOR866::ReadLockMarker(bool* locked)
{
    uint32_t marker[WordsPerBlock] = {};
    const DDrStatus status = InternalDeviceIO(LockMarkerAddress, WordsPerBlock, marker, 0, 0);
    *locked =
        std::all_of(std::begin(marker), std::end(marker), [](uint32_t word) { return word == LockMarker; });
    return status;
}

void TRcTOR866::ForcedTriggerSet()
{
    Reg(MainControlB).SetVal((m_mainCtrlBShadow | 0x03000000) ^ static_cast<uint32_t>(m_mainCtrlBXOr.Get()));
    Reg(MainCommand).SetVal(0x1000);
}

void TRcTOR866::ForcedGenTriggerSet()
{
    Reg(MainCommand).SetVal(0x800);
}

void TRcTOR866::SetAcqStopBit()
{
    Reg(MainCommand).SetVal(0x300);
}

DDrStatus TRcTOR866::GoToNextBank()
{
    m_bankToUse = (m_bankToUse + 1) % AtLeastOne(m_nbrBanks);
    StartRunOfSegments();
    // The count of acquired segments is that of one bank: the next one is
    // asked for its own.
    m_nbrAcquiredSegments = -1;
    return DDrStatus();
}

uint32_t TRcTOR866::ReadNbrAcquiredSegments(bool forceRead, bool noIncrement)
{
    if (m_nbrAcquiredSegments != -1 && !forceRead) {
        return static_cast<uint32_t>(m_nbrAcquiredSegments);
    }
    uint32_t word = 0;
    m_control->XListAdd(Reg(SegWriteCurNumber), HW_Control::ReadDev, 1);
    const int32_t read = m_control->XListExe(&word, true);
    // A read that got no word learnt nothing of the bank: kept, its 0 would
    // answer every later read of the acquisition with no segment. It is asked
    // again next time, and meanwhile no segment is taken as missing.
    if (read < 1 || m_control->XListStatus().GetSeverity() > 1) {
        return static_cast<uint32_t>(AtLeastOne(m_nbrSegmentsPerBank));
    }
    uint32_t count = word & 0x0FFFFFFF;
    if (!forceRead && !noIncrement) {
        ++count;
    }
    if (m_nbrBanks > 1) {
        const auto perBank = static_cast<uint32_t>(AtLeastOne(m_nbrSegmentsPerBank));
        count = count / perBank == static_cast<uint32_t>(m_bankToUse) ? count % perBank : perBank;
    }
    if (!forceRead) {
        m_nbrAcquiredSegments = static_cast<int32_t>(count);
    }
    return count;
}

// D-port.

void TRcTOR866::FlushControllerDataIntoExtMemory()
{
    const Tor866DirectPortKept kept(Reg(DPortDirectAddr), Reg(DPortDirectData));
    m_control->XListAdd(Reg(DPortDirectAddr), HW_Control::WriteDev, 5);
    m_control->XListAdd(Reg(DPortDirectData), HW_Control::WriteDev, 1);
    m_control->XListExe(nullptr, true);
}

void TRcTOR866::WaitDDRMemory(UTlTimer& timer)
{
    if (Ini().ddrTimeoutCheck.load() != 1) {
        return;
    }
    uint32_t status = ReadStatus();
    if ((status & Tor866StatusDPortReady) != 0) {
        return;
    }
    timer.Start();
    for (int32_t i = 0; i < Tor866DDrWaits && (status & Tor866StatusDPortReady) == 0; ++i) {
        m_control->XListAdd(0u, HW_Control::Wait1us, Tor866DDrWaitUs);
        m_control->XListAdd(Reg(StatusRegister), HW_Control::ReadDev, 1);
        m_control->XListExe(&status, true);
    }
    timer.Stop();
}

void TRcTOR866::WaitDDRMemoryBeforeAcq()
{
    WaitDDRMemory(m_timerBeforeAcq);
}

void TRcTOR866::WaitDDRMemoryBeforeRead()
{
    WaitDDRMemory(m_timerBeforeRead);
}

void TRcTOR866::WaitDDRMemoryAfterRead()
{
    WaitDDRMemory(m_timerAfterRead);
}

const char* TRcTOR866::GetTimerBeforeAcq() const
{
    return m_timerBeforeAcq.GetTotalTimeString(UTlTimer::HideName);
}

const char* TRcTOR866::GetTimerBeforeRead() const
{
    return m_timerBeforeRead.GetTotalTimeString(UTlTimer::HideName);
}

const char* TRcTOR866::GetTimerAfterRead() const
{
    return m_timerAfterRead.GetTotalTimeString(UTlTimer::HideName);
}

DDrStatus TRcTOR866::PortDWrite(int32_t addr, int32_t data)
{
    const Tor866DirectPortKept kept(Reg(DPortDirectAddr), Reg(DPortDirectData));
    m_control->XListAdd(Reg(DPortDirectAddr), HW_Control::WriteDev, static_cast<uint32_t>(addr));
    m_control->XListAdd(Reg(DPortDirectData), HW_Control::WriteDev, static_cast<uint32_t>(data));
    m_control->XListExe(nullptr, true);
    return m_control->XListStatus();
}

DDrStatus TRcTOR866::PortDRead(int32_t addr, uint32_t& data)
{
    const Tor866DirectPortKept kept(Reg(DPortDirectAddr), Reg(DPortDirectData));
    m_control->XListAdd(Reg(DPortDirectAddr), HW_Control::WriteDev, static_cast<uint32_t>(addr));
    m_control->XListAdd(Reg(DPortDirectData), HW_Control::ReadDev, 1);
    const int32_t words = m_control->XListExe(&data, true);
    DDrStatus status = m_control->XListStatus();
    if (words != 1) {
        HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_IO_READ));
    }
    return status;
}

DDrStatus TRcTOR866::PortDReset()
{
    const auto kept = KeepShadowOnException(m_dPortShadow);
    const uint32_t before = m_dPortShadow;
    DDrStatus status;
    m_dPortShadow |= Tor866DPortReset;
    try {
        m_control->XListAdd(Reg(DPortSetting), HW_Control::WriteDev,
                            ChooseValueToWriteIn_DPortSet(m_dPortShadow, 0));
        m_control->XListAdd(0u, HW_Control::Wait1us, 100);
        m_control->XListExe(nullptr, true);
        HW_KeepLargerCode(status, m_control->XListStatus());
        m_dPortShadow &= ~Tor866DPortReset;
        m_control->XListAdd(Reg(DPortSetting), HW_Control::WriteDev,
                            ChooseValueToWriteIn_DPortSet(m_dPortShadow, 0));
        m_control->XListExe(nullptr, true);
        HW_KeepLargerCode(status, m_control->XListStatus());
    } catch (...) {
        // A pulse that runs out of memory part way is sent whole: cut after
        // its start, the port stayed held in reset and the register's word
        // sent the reset again with every load of its lists; whole, the
        // port has been reset however far the first try went.
        m_control->XListAdd(Reg(DPortSetting), HW_Control::WriteDev,
                            ChooseValueToWriteIn_DPortSet(before | Tor866DPortReset, 0));
        m_control->XListAdd(0u, HW_Control::Wait1us, 100);
        m_control->XListAdd(Reg(DPortSetting), HW_Control::WriteDev,
                            ChooseValueToWriteIn_DPortSet(before & ~Tor866DPortReset, 0));
        m_control->XListExe(nullptr, true);
        throw;
    }
    return status;
}

DDrStatus TRcTOR866::PortDConversionEnabled(bool enabled)
{
    m_dPortShadow = enabled ? m_dPortShadow | Tor866DPortConversion : m_dPortShadow & ~Tor866DPortConversion;
    m_control->XListAdd(Reg(DPortSetting), HW_Control::WriteDev,
                        ChooseValueToWriteIn_DPortSet(m_dPortShadow, 0));
    m_control->XListExe(nullptr, true);
    return m_control->XListStatus();
}

bool TRcTOR866::IsPortDConversionEnabled() const
{
    return (m_dPortShadow & Tor866DPortConversion) != 0;
}

// Descriptors.

int64_t TRcTOR866::GetDescAddress(int32_t seg) const
{
    const int64_t index = static_cast<int64_t>(m_bankToUse) * m_nbrSegmentsPerBank + seg;
    return m_descStartAddr + index * (m_descInExtMem ? 2 : 1);
}

void TRcTOR866::PrepareDescriptorAccess(int32_t seg)
{
    Reg(DescCurrentAddr).SetVal(static_cast<uint32_t>(GetDescAddress(seg)) << 4);
    uint32_t shadow = m_dPortShadow;
    if (m_useDPort) {
        shadow &= ~Tor866DPortIdle;
    }
    Reg(DPortSetting)
        .SetVal(
            ChooseValueToWriteIn_DPortSet(shadow, static_cast<uint32_t>(Ini().dPortReadDescriptor.load())));
    if (m_chip == 0 && m_useDPort) {
        Reg(DPortDirectAddr).SetVal(4);
        Reg(DPortDirectData).SetVal(static_cast<uint32_t>(Ini().directDataBeforeDescriptor.load()));
    }
}

// The D-port word of a descriptor access goes back to the shadow's once the
// access is sent, also when the send runs out of memory: left, the
// register's requested word sent the access again with every later load of
// its lists.
template <typename Send> void TRcTOR866::SendDescriptorAccess(Send send)
{
    const auto putBack = [this] {
        Reg(DPortSetting).SetVal(ChooseValueToWriteIn_DPortSet(m_dPortShadow, 0));
    };
    try {
        send();
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
}

void TRcTOR866::LogDescriptor(const char* title, const TOR866Descriptor& d) const
{
    if (!DDrLog::IsTorLogEnabled()) {
        return;
    }
    DDrLogTOR(Device(),
              "%s   SDepth: 0x%X, SSegNb:    0x%X, SInDemux: 0x%X, SMAddr: 0x%X, SSpars: 0x%X, STrig: 0x%X, "
              "SExtTDC: 0x%X, STimeStLow: 0x%X, STimeStHigh:0x%X\n",
              title, d.SDepth(), d.SSegNb(), d.SInDemux(), d.SMAddr(), d.SSpars(), d.STrig() ? 1u : 0u,
              d.SExtTDC(), d.STimeStLow(), d.STimeStHigh());
}

DDrStatus TRcTOR866::GetDescriptor(int32_t seg, TOR866Descriptor* descriptor)
{
    DDrStatus status;
    PrepareDescriptorAccess(seg);
    SendDescriptorAccess([&] { LoadLittleEndian("ReadDescriptor", status); });
    m_control->XListAdd(0u, HW_Control::Wait1us, 1);
    m_control->XListAdd(Reg(CPortDescriptorAccess), HW_Control::ReadDev, WordsPerBlock);
    const int32_t words = m_control->XListExe(descriptor->words.data(), true);
    HW_KeepLargerCode(status, m_control->XListStatus());
    if (words != WordsPerBlock) {
        HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_IO_READ));
    }
    LogDescriptor("TRcTOR866::GetDescriptor->Values obtained\n", *descriptor);
    return status;
}

DDrStatus TRcTOR866::WriteDescriptor(int32_t seg, const TOR866GEnDescriptor& descriptor)
{
    DDrStatus status;
    PrepareDescriptorAccess(seg);
    SendDescriptorAccess([&] { LoadAndKeep("WriteDescriptor", status); });
    const std::array<uint32_t, 5> words = descriptor.Words();
    HW_KeepLargerCode(status, DirectWords(CPortDescriptorAccess, words.data(), WordsPerBlock));
    DDrLogTOR(
        Device(),
        "TRcTOR866::WriteDescriptor(%#X) -> values written\n   LDepth:%#07X, LdDep:%X, LdAdd:%X, LdSpa:%X, "
        "LdSet:%X, LCSpars:%#04X, LNSeg:%#X%X, LMAddr:%#07X, LYSet:%#07X, LSpaDly:%#X, LSegm:%#X, "
        "LNTime:%#08X\n",
        static_cast<uint32_t>(seg), descriptor.LDepth, descriptor.LdDep ? 1u : 0u, descriptor.LdAdd ? 1u : 0u,
        descriptor.LdSpa ? 1u : 0u, descriptor.LdSet ? 1u : 0u, descriptor.LCSpars,
        (descriptor.LNSeg >> 19) & 0xF, descriptor.LNSeg & 0x7FFFF, descriptor.LMAddr, descriptor.LYSet,
        descriptor.LSpaDly, descriptor.LSegm, descriptor.LNTime);
    return status;
}

uint32_t TRcTOR866::GetTDCValueFromDescriptor(const TOR866Descriptor& descriptor) const
{
    const uint32_t value = ((descriptor.SExtTDC() >> m_tdcShift) + 0x800) & 0xFFF;
    DDrLogTOR(Device(), "TRcTOR866::GetTDCValueFromDescriptor->TDC: 0x%X, Converted: 0x%X (%d)\n",
              descriptor.SExtTDC(), value, value);
    return value;
}

uint32_t TRcTOR866::ReadTDCValue(int32_t seg)
{
    TOR866Descriptor descriptor;
    ReadThenEnd(*this, [&] { return GetDescriptor(seg, &descriptor); });
    return GetTDCValueFromDescriptor(descriptor);
}

namespace {

// The process-wide trigger-point analysis log and its call counter.
struct Tor866LogForBM
{
    std::mutex lock;
    std::unique_ptr<UTlLogFile> log;
    int32_t calls = 0;
};

Tor866LogForBM& LogForBMState()
{
    static Tor866LogForBM state;
    return state;
}

} // namespace

double TRcTOR866::TriggerCorrection(double frac, double* res) const
{
    const double sparsing = m_sparsingFactor;
    const double r = sparsing / m_trigVars.muxFactorB;
    const bool processing = ((m_config.GetWord(TRcTOR866ConfigA::AbPortProcessing) >> 28) & 0x3) != 0;
    const bool kv3966 = static_cast<uint32_t>(m_desc.GetChanCombination()) == Tor866CombinationKV3966;
    double trigCorr = 0.0;
    if (processing || kv3966) {
        const double m = 6.0 / r + (processing ? 0.875 : 0.9375);
        trigCorr = std::floor(m);
        *res = m - trigCorr;
        if (frac - *res > 1e-10) {
            trigCorr -= 1.0;
        }
        if (m_sparsingFactor == 1) {
            const int32_t bits = m_desc.GetNbrOfDataBits();
            if (bits <= 8) {
                trigCorr = 4.5 * m_trigVars.muxFactorB;
            } else if (bits > 9) {
                trigCorr = 4.0 * m_trigVars.muxFactorB;
            }
        }
        return trigCorr;
    }
    const double m = 5.625 / r + 0.9375;
    trigCorr = std::floor(m);
    *res = m - trigCorr;
    if (m_sparsingFactor == 2) {
        *res -= 0.1;
    } else if (m_sparsingFactor == 10) {
        *res += 0.02;
    }
    if (r == 25.0) {
        *res -= 0.02;
    } else if (r == 50.0) {
        *res -= 0.001;
    }
    if (frac >= *res) {
        trigCorr -= 1.0;
    }
    if (m_sparsingFactor == 1) {
        trigCorr = m_trigVars.muxFactorB == 2.0 ? 8.0 : 4.0;
    }
    return trigCorr;
}

void TRcTOR866::LogForBM(const TOR866Descriptor& descriptor, double h, double frac, double res,
                         double trigCorr) const
{
    Tor866LogForBM& state = LogForBMState();
    const std::lock_guard<std::mutex> guard(state.lock);
    if (state.calls == INT32_MAX) {
        return;
    }
    const char* const header = "AddrA, AddrB, TrigPos, SparsCoefRes, TrigCorrRes, TrigCorr\n";
    if (state.calls == 0) {
        // The first call counts once the log is there: counted without it,
        // a log that found no memory left every later call writing into none.
        auto log = std::make_unique<UTlLogFile>("logForBM", "logForBM", 0, 0);
        log->Append(header);
        state.log = std::move(log);
    }
    if (state.calls == 100) {
        // The save of the 101st call counts once done, as the first call:
        // counted before, a save that found no memory left the file never
        // written.
        state.log->Save("logForBM.csv", false);
    }
    ++state.calls;
    const double depth = m_torSegmentDepthPerTOR_InBlocks;
    if (state.calls == 1) {
        DDrLogTOR(Device(), "%s", header);
    } else if (state.calls <= 100) {
        const double ratio = depth != 0.0 ? h / depth : 0.0;
        char line[256];
        const Z_CLocaleScope cLocale;
        std::snprintf(line, sizeof line, "%f,%f,%f,%f,%f,%f\n", depth - descriptor.SDepth(),
                      (ratio - std::floor(ratio)) * depth, m_trigPos.Get(), frac, res, trigCorr);
        state.log->Append(line);
        DDrLogTOR(Device(), "%s", line);
    }
}

void TRcTOR866::StartRunOfSegments()
{
    m_lastSegment = 0;
    m_followedStamps.Clear();
}

void TRcTOR866::ExtractTriggerPnt(const TOR866Descriptor* descriptor,
                                  const TRcInstrStateMachine& stateMachine, int32_t flags, int32_t seg,
                                  int64_t* dataAddr, double* horPos, int32_t* tsLow, int32_t* tsHigh)
{
    Extract(*descriptor, stateMachine.IsStoppedByUser(),
            stateMachine.GetDataValid() == TRcInstrStateMachine::DataAcquired, flags, seg, dataAddr, horPos,
            tsLow, tsHigh);
}

void TRcTOR866::Extract(const TOR866Descriptor& d, bool acqStopped, bool dataValid, int32_t flags,
                        int32_t seg, int64_t* dataAddr, double* horPos, int32_t* tsLow, int32_t* tsHigh)
{
    const TOR866Descriptor* descriptor = &d;
    const int64_t depthBlocks = m_torSegmentDepthPerTOR_InBlocks;
    const int64_t group = m_acqGroup;
    if (acqStopped && ReadNbrAcquiredSegments(false, true) <= static_cast<uint32_t>(seg)) {
        uint64_t depth = static_cast<uint64_t>(depthBlocks) - descriptor->SDepth();
        if (depth >= static_cast<uint64_t>(depthBlocks)) {
            depth = static_cast<uint64_t>(depthBlocks - 1);
        }
        *dataAddr = static_cast<int64_t>(depth) * group;
        *horPos = 0.0;
        *tsLow = *tsHigh = 0;
        return;
    }
    const double sparsing = m_sparsingFactor;
    const double sparsCoef = (m_sparsPipe.Get() + descriptor->SSpars() + m_trigVars.wordOffset) *
                             m_trigVars.muxFactor * m_trigVars.extractionFactor / sparsing;
    const double wordWri = sparsCoef / 16.0;
    const double h = std::floor(wordWri);
    const double frac = wordWri - h;
    const bool processing = ((m_config.GetWord(TRcTOR866ConfigA::AbPortProcessing) >> 28) & 0x3) != 0;
    m_trigPos.Set(frac * (processing ? 8.0 : 16.0), UTlAttrA::Consistency::UpdateAttribute);

    thread_local bool segmentNumberFlag = false;
    thread_local bool depthFlag = false;
    const uint32_t expected =
        static_cast<uint32_t>(static_cast<int64_t>(m_nbrSegmentsPerBank) * m_bankToUse + seg) & 0xF;
    if (descriptor->SSegNb() != 0 && descriptor->SSegNb() != expected) {
        UTlFunc::_assert_HW(
            "(bufP->b.SSegNb&0xf) == ((m_nbrSegmentsPerBank*m_bankToUse+segmentNb)&0xf) || "
            "(bufP->b.SSegNb == 0)",
            __FILE__, __LINE__,
            "This error indicates that the segment descriptor didn't return the segment number "
            "corresponding to the request.\nIt is usually caused by an invalid descriptor or a "
            "TOR866 that is hanged on.",
            segmentNumberFlag);
    }
    if (descriptor->SDepth() > static_cast<uint32_t>(depthBlocks)) {
        UTlFunc::_assert_HW(
            "bufP->b.SDepth <= m_torSegmentDepthPerTOR_InBlocks", __FILE__, __LINE__,
            "This error indicates that the TOR866 segment depth counter in descriptor has gone "
            "over the segment size.\nIt is impossible and is usually caused by an invalid "
            "descriptor or a TOR866 that is hanged on.",
            depthFlag);
    }
    double res = 0.0;
    const double trigCorr = TriggerCorrection(frac, &res);
    if (Ini().logForBM.load() == 1) {
        LogForBM(*descriptor, h, frac, res, trigCorr);
    }

    const bool tdcValid = m_useTDC && descriptor->STrig();
    uint32_t tdcCount = 0;
    double tdcTime = 0.0;
    if (tdcValid) {
        tdcCount = (flags & 1) != 0 ? 0 : GetTDCValueFromDescriptor(*descriptor);
        tdcTime = tdcCount * m_tdcTimePerBin + m_delayCorrection;
    }
    const double trigAddE = (static_cast<double>(depthBlocks) - descriptor->SDepth() + trigCorr) * group;
    const double interval = m_hInterval;
    const double trigTime = tdcTime - m_trigPos.Get() * m_nbrTORsPerSignal * interval;
    const int64_t deltaSamples = UTlFunc::TruncOrZero_f64Tos64(std::floor(trigTime / interval));
    const double rem = trigTime - interval * deltaSamples;
    const double alpha = (m_nomTrigDelay - rem) / interval;
    // A delay of whole samples counts them all, also where its quotient
    // falls one last bit below the number.
    const int64_t n = UTlFunc::TruncOrZero_f64Tos64(UTlFunc::WholeStepsDown(alpha));
    int64_t address = UTlFunc::RoundClip_f64Tos32(trigAddE - deltaSamples) + n;
    // A quotient taken as its whole number puts the trigger on that sample,
    // never a last bit after it.
    *horPos = tdcValid ? std::min(-(alpha - static_cast<double>(n)), 0.0) : 0.0;
    const int64_t segmentLength = group * depthBlocks;
    if (segmentLength != 0) {
        address %= segmentLength;
        if (address < 0) {
            address += segmentLength;
        }
    }
    *dataAddr = address;
    if (DDrLog::IsTorLogEnabled()) {
        DDrLogTOR(
            Device(),
            "TRcTOR866::ExtractTriggerPnt->\n   Total number of words written into memory (WordWri): %f at "
            "trigger event(TACSTART)\n   Global sparsing coefficient (SparsCoef): %f\n   The remaining "
            "sample in the pipe is (SparsCoefRes): %f\n   We must then add the input address mux that was "
            "pointing on (TrigPos*m_nbrTORsPerSignal): %f sample at this moment\n   TrigPos lonely is "
            "(TrigPos): %f\n",
            wordWri, sparsCoef, frac, m_trigPos.Get() * m_nbrTORsPerSignal, m_trigPos.Get());
        DDrLogTOR(
            Device(),
            "   So the address without TDC or delay is:\n   TrigAddE: %f\n   TDC count: %u, TDC gain: %f "
            "ps, TDC time: %f ns\n   TrigPos participation: %f ns\n   deltaSamples: %" PRId64
            ", T: %f ns, rem: %f ns\n   m_delayCorrection: %f ns\n   alpha: %f, m_nomTrigDelay: %f ns, "
            "trigTime: %f ns\n   N: %" PRId64 ", horPos: %f ns\n   Segment length: %" PRId64
            ", address: %" PRId64 "\n",
            trigAddE, tdcCount, m_tdcTimePerBin * 1e12, tdcTime * 1e9,
            m_trigPos.Get() * m_nbrTORsPerSignal * interval * 1e9, deltaSamples, interval * 1e9, rem * 1e9,
            m_delayCorrection * 1e9, alpha, m_nomTrigDelay * 1e9, trigTime * 1e9, n, *horPos * interval * 1e9,
            segmentLength, address);
    }

    int64_t wraps = m_wrapCount;
    if (dataValid && seg >= m_lastSegment) {
        if (m_previousExists != -1 && m_previousHigh > descriptor->STimeStHigh()) {
            ++m_wrapCount;
        }
        m_lastSegment = seg;
        m_previousExists = 1;
        m_previousHigh = descriptor->STimeStHigh();
        wraps = m_wrapCount;
        m_followedStamps.Record(seg, m_previousHigh, wraps);
    } else if (dataValid && m_previousExists != -1 &&
               !m_followedStamps.WrapsFollowed(seg, descriptor->STimeStHigh(), &wraps) &&
               descriptor->STimeStHigh() > m_previousHigh && wraps > 0) {
        // The descriptors of every channel come from one chip, so
        // segments are read again: an earlier one takes the wraps it was
        // followed with, and one not followed whose high word stands above
        // the last followed lies before the last wrap.
        --wraps;
    }
    const uint64_t ticks = (static_cast<uint64_t>(wraps) << 48) +
                           (static_cast<uint64_t>(descriptor->STimeStHigh()) << 16) +
                           descriptor->STimeStLow();
    auto timeStamp =
        static_cast<int64_t>(ticks * static_cast<uint64_t>(static_cast<int64_t>(m_timeStampPeriodPs)));
    if ((flags & 1) == 0 && m_useTDC) {
        timeStamp -= UTlFunc::RoundClip_f64Tos32(tdcCount * m_tdcTimePerBin * 1e12);
    }
    *tsLow = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(timeStamp)));
    *tsHigh = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(timeStamp) >> 32));
}

void TRcTOR866::GetStartOnTrigDataAddress(int32_t seg, bool useGroups, bool, int32_t, int64_t* addr,
                                          double* horPos, int32_t* tsLow, int32_t* tsHigh) const
{
    *addr = useGroups ? static_cast<int64_t>(m_acqGroup) * m_torSegmentDepthPerTOR_InBlocks * seg : 3;
    *horPos = 0.0;
    *tsLow = *tsHigh = 0;
}

DDrStatus TRcTOR866::ReadDescStd(int32_t seg, bool useGroups, const TRcInstrStateMachine& stateMachine,
                                 int32_t flags, int64_t* dataAddr, double* horPos, int32_t* tsLow,
                                 int32_t* tsHigh)
{
    const bool acqStopped = stateMachine.IsStoppedByUser();
    if (m_startOnTrigLike) {
        GetStartOnTrigDataAddress(seg, useGroups, acqStopped, flags, dataAddr, horPos, tsLow, tsHigh);
        return DDrStatus();
    }
    return ReadThenEnd(*this, [&] {
        TOR866Descriptor descriptor;
        DDrStatus status = GetDescriptor(seg, &descriptor);
        // Words the module did not send are no descriptor: followed, their
        // high time-stamp word, below the last one, would count a wrap that
        // every later segment of the run carried.
        if (status.GetSeverity() < 2) {
            ExtractTriggerPnt(&descriptor, stateMachine, flags, seg, dataAddr, horPos, tsLow, tsHigh);
        }
        return status;
    });
}

DDrStatus TRcTOR866::ReadDescSeq(DDrDevice*, int32_t nbrSeg, bool useGroups,
                                 const TRcInstrStateMachine& stateMachine, int32_t flags, int64_t* dataAddr,
                                 double* horPos, int32_t* tsLow, int32_t* tsHigh)
{
    const bool acqStopped = stateMachine.IsStoppedByUser();
    if (nbrSeg <= 0) {
        return DDrStatus();
    }
    if (m_startOnTrigLike) {
        for (int32_t i = 0; i < nbrSeg; ++i) {
            GetStartOnTrigDataAddress(i, useGroups, acqStopped, flags, &dataAddr[i], &horPos[i], &tsLow[i],
                                      &tsHigh[i]);
        }
        return DDrStatus();
    }
    const uint32_t k = m_descInExtMem ? 2 : 1;
    const uint64_t n = static_cast<uint64_t>(nbrSeg) * k;
    if (n > m_descCapacity) {
        m_descBuffer.clear();
        m_descBuffer.shrink_to_fit();
        m_descCapacity = 0;
        try {
            m_descBuffer.resize(n * WordsPerBlock);
        } catch (const std::bad_alloc&) {
            return DDrStatus(MORVANE_ERROR_OUT_OF_MEMORY);
        }
        m_descCapacity = static_cast<uint32_t>(n);
    }
    return ReadThenEnd(*this, [&] {
        DDrStatus status = MemoryRead(true, GetDescAddress(0), static_cast<uint32_t>(n * WordsPerBlock),
                                      m_descInExtMem, false, m_descBuffer.data());
        // A read that failed left the buffer with what an earlier read put
        // there, or nothing: its blocks would count wraps as a single
        // descriptor's would.
        const uint64_t decoded = status.GetSeverity() < 2 ? n : 0;
        for (uint64_t j = 0; j < decoded; ++j) {
            if (j % k != 0) {
                DDrLogTOR(
                    Device(),
                    "TRcTOR866::ReadDescSeq->Ingoring descriptor (odd descriptor in ext mem seq mode)\n");
                continue;
            }
            TOR866Descriptor descriptor;
            std::copy_n(m_descBuffer.begin() + static_cast<std::ptrdiff_t>(j * WordsPerBlock), WordsPerBlock,
                        descriptor.words.begin());
            LogDescriptor("TRcTOR866::ReadDescSeq->Values obtained\n", descriptor);
            const auto i = static_cast<size_t>(j / k);
            ExtractTriggerPnt(&descriptor, stateMachine, flags, static_cast<int32_t>(i), &dataAddr[i],
                              &horPos[i], &tsLow[i], &tsHigh[i]);
        }
        return status;
    });
}

// Readout.

void TRcTOR866::GetBytesEnabled(int32_t nbrChipsPerSignal, int32_t index, bool invert, bool raw,
                                int32_t& muxCode, int32_t& bytesEnabled)
{
    // Rows of chips per signal 1, 2 and 4; by raw, invert, then the chip's
    // index in its signal.
    static constexpr int32_t table[3][2][2][4] = {
        {{{0xFF, -1, -1, -1}, {0xFF, -1, -1, -1}}, {{0xFF, -1, -1, -1}, {0xFF, -1, -1, -1}}},
        {{{0x33, 0xCC, -1, -1}, {0xCC, 0x33, -1, -1}}, {{0x55, 0xAA, -1, -1}, {0xAA, 0x55, -1, -1}}},
        {{{0x03, 0x0C, 0x30, 0xC0}, {0x03, 0x30, 0x0C, 0xC0}},
         {{0x11, 0x22, 0x44, 0x88}, {0x11, 0x44, 0x22, 0x88}}},
    };
    muxCode = 0;
    bytesEnabled = -1;
    int32_t row = -1;
    switch (nbrChipsPerSignal) {
    case 1:
        row = 0;
        break;
    case 2:
        row = 1;
        break;
    case 4:
        row = 2;
        break;
    default:
        return;
    }
    muxCode = row;
    if (index >= 0 && index < 4) {
        bytesEnabled = table[row][raw ? 1 : 0][invert ? 1 : 0][index];
    }
}

int32_t TRcTOR866::PrepareForDataReadout(const TRcBoardReadOptions& options, uint32_t seg, int64_t sampleAddr,
                                         MvReadType readType, MvReadDataMode readMode,
                                         const MemoryReadFormat& format)
{
    if (m_useDPort) {
        if (m_startOnTrigLike && m_firstReadoutAfterSetup) {
            FlushControllerDataIntoExtMemory();
        }
        WaitDDRMemoryBeforeRead();
    }
    m_firstReadoutAfterSetup = false;

    const bool wide = m_desc.GetNbrOfDataBits() > 8;
    uint32_t readFormat = 0x2000;
    if (readType == 1 || (readType == 3 && wide)) {
        readFormat = !m_lookUpTableLoaded || options.UsesLookUpTable() ? 4 : 5;
    } else if (readType == 0 || !wide) {
        readFormat = 0x2002;
    }
    if (format >= 0 && format <= 2) {
        readFormat = Field(readFormat, 0x3, 8, static_cast<uint32_t>(format));
    }
    int32_t muxCode = 0;
    int32_t bytesEnabled = -1;
    GetBytesEnabled(m_nbrTORsPerSignal, m_indexInSignal, m_invertDataOrder, readType == 0, muxCode,
                    bytesEnabled);
    readFormat = Field(readFormat, 0x3, 4, static_cast<uint32_t>(muxCode));
    readFormat = Field(readFormat, 0xFF, 16, static_cast<uint32_t>(bytesEnabled));
    readFormat = Field(readFormat, 0x1, 30, 1);
    readFormat = Field(readFormat, 0x3, 24, 0);
    readFormat = Field(readFormat, 0x1, 31, m_dma64BitsOn.Get() != 0 ? 1 : 0);
    Reg(CPortReadFormat).SetVal(readFormat);

    const int64_t group = AtLeastOne(m_acqGroup);
    const int64_t depth = m_torSegmentDepthPerTOR_InBlocks;
    const int64_t segmentLength = group * depth;
    int64_t a = segmentLength != 0 ? sampleAddr % segmentLength : 0;
    if (a < 0) {
        a += segmentLength;
    }
    const auto word = static_cast<int64_t>(std::floor(static_cast<double>(a) / static_cast<double>(group)));
    const int64_t start = (static_cast<int64_t>(UTlFunc::Clip_size_tTos32(seg)) +
                           static_cast<int64_t>(m_bankToUse) * m_nbrSegmentsPerBank) *
                          depth;
    const int64_t inWord = a - word * group;
    const int64_t k = (inWord / m_nbrTORsPerSignal) & 0xE;
    const int64_t l = format == 0 ? 1 : 2;
    const int64_t r = options.noFirstPointCompensation ? 0 : inWord - k * m_nbrTORsPerSignal;
    const int64_t bytesPerSample = wide && readType != 0 ? 2 : 1;
    DDrLogTOR(Device(),
              "TRcTOR866::PrepareForDataReadout->\n   Will try to read at sample address: %" PRId64
              ". \n   This address is at TOR866 address: %d, because 1 TOR866 memory word has: %d samples "
              "inside\n   Inside this TOR address, we are at sample: %f, but we can only point on sample: "
              "%d\n   So "
              "the user must still compensate: %d samples (trough indexFirstPoint)\n",
              sampleAddr, static_cast<int32_t>(word), m_acqGroup, static_cast<double>(inWord),
              static_cast<int32_t>(k * m_nbrTORsPerSignal), static_cast<int32_t>(r));

    if (readMode == 1 || readMode == 11 || m_startOnTrigLike) {
        if (m_nbrBanks <= 1) {
            Reg(SegmentDepth)
                .SetVal(static_cast<uint32_t>((static_cast<int64_t>(m_nbrSegmentsMinusOne) + 1) * depth));
            Reg(SegReadCurDepth).SetVal(0);
        } else {
            Reg(SegmentDepth).SetVal(static_cast<uint32_t>(depth));
            Reg(SegReadCurDepth).SetVal(static_cast<uint32_t>(depth * m_nbrSegmentsPerBank));
        }
    } else {
        Reg(SegmentDepth).SetVal(static_cast<uint32_t>(depth));
        Reg(SegReadCurDepth).SetVal(static_cast<uint32_t>(depth - word));
    }
    Reg(MemReadStartAddr).SetVal(static_cast<uint32_t>(start) << 4);
    Reg(MemReadCurrentAddr).SetVal((static_cast<uint32_t>(start + word) << 4) + static_cast<uint32_t>(l * k));
    WriteDPortSetting(static_cast<uint32_t>(Ini().dPortReadMemory[m_chip & 3].load()));
    m_readoutStatus = DDrStatus();
    LoadLittleEndian(m_listReadMemory, m_readoutStatus);
    return static_cast<int32_t>(r * bytesPerSample);
}

int32_t TRcTOR866::EndDataReadout()
{
    if (!m_useDPort) {
        return 0;
    }
    const Tor866Ini& ini = Ini();
    const auto kept = KeepShadowOnException(m_dPortShadow);
    const uint32_t before = m_dPortShadow;
    const auto setIdle = [&](uint32_t shadow) {
        m_dPortShadow = (shadow | Tor866DPortIdle) & ~Tor866DPortFlush;
        WriteDPortSetting(static_cast<uint32_t>(ini.dPortEndIdle.load()));
        Load(m_listEndDataReadOut);
    };
    try {
        m_dPortShadow = (m_dPortShadow & ~Tor866DPortIdle) | Tor866DPortFlush;
        WriteDPortSetting(static_cast<uint32_t>(ini.dPortEndFlush.load()));
        Load(m_listEndDataReadOut);
        WaitDDRMemoryAfterRead();
        setIdle(m_dPortShadow);
    } catch (...) {
        // An end that runs out of memory part way still sets the port idle:
        // cut after its flush, the register's word kept the flush, sent
        // again with every later load of its lists, and the port stayed
        // flushing.
        setIdle(before);
        throw;
    }
    return 0;
}

uint64_t TRcTOR866::NbrBytesInSegmentImage(int32_t wide) const
{
    const uint64_t bytes = static_cast<uint64_t>(static_cast<int64_t>(m_torSegmentDepthPerTOR_InBlocks)) *
                           static_cast<uint64_t>(static_cast<int64_t>(m_acqGroup));
    return wide != 0 && m_desc.GetNbrOfDataBits() > 8 ? 2 * bytes : bytes;
}

uint32_t TRcTOR866::GetFormattedPortAddress() const
{
    return m_multiFormatted != nullptr ? static_cast<uint32_t>(m_multiFormatted->GetAddress()) : 0;
}

uint32_t TRcTOR866::GetDataPortAddress() const
{
    return static_cast<uint32_t>(Reg(CPortDataAccess).GetAddress());
}

// Memory.

DDrStatus TRcTOR866::MemoryRead(bool descriptors, int64_t startBlock, uint32_t nbrWords, bool external,
                                bool reload, uint32_t* out)
{
    DDrStatus status;
    uint32_t readFormat = 0x42FF0000;
    if (external) {
        FlushControllerDataIntoExtMemory();
        WaitDDRMemoryBeforeRead();
        readFormat = 0x43FF0000;
    }
    if (m_baseCntrl != nullptr) {
        m_baseCntrl->SetFPGAReadMode(m_dmaRead ? 1 : 0);
    }
    const Register saved[] = {CPortReadFormat, SegmentDepth, SegReadCurDepth, MemReadStartAddr,
                              MemReadCurrentAddr};
    uint32_t savedValues[std::size(saved)];
    for (size_t i = 0; i < std::size(saved); ++i) {
        savedValues[i] = Reg(saved[i]).RequestedVal();
    }
    Reg(CPortReadFormat).SetVal(readFormat);
    if (m_nbrBanks <= 1 && m_bankToUse <= 0) {
        Reg(SegmentDepth).SetVal(0);
    }
    Reg(SegReadCurDepth).SetVal(0);
    Reg(MemReadStartAddr).SetVal(static_cast<uint32_t>(startBlock) << 4);
    Reg(MemReadCurrentAddr).SetVal(static_cast<uint32_t>(startBlock) << 4);
    const uint32_t shadow = m_dPortShadow;
    const Tor866Ini& ini = Ini();
    if (descriptors && external) {
        m_dPortShadow &= ~Tor866DPortConversion;
        WriteDPortSetting(static_cast<uint32_t>(ini.dPortReadMemoryDescExt.load()));
    } else {
        WriteDPortSetting(static_cast<uint32_t>(ini.dPortReadMemory[m_chip & 3].load()));
    }
    m_dPortShadow = shadow;
    const auto restore = [&] {
        for (size_t i = 0; i < std::size(saved); ++i) {
            Reg(saved[i]).SetVal(savedValues[i]);
        }
        WriteDPortSetting(0);
        if (m_dmaRead && m_baseCntrl != nullptr) {
            m_baseCntrl->SetFPGAReadMode(0);
        }
    };
    try {
        // A pointer load that fails leaves the read pointing anywhere: its
        // code must reach the caller, and what such a read would bring is no
        // word of the memory asked for.
        LoadLittleEndian(m_listReadMemory, status);
        DDrDevice* device =
            m_control != nullptr ? dynamic_cast<DDrDevice*>(&m_control->GetDevice()) : nullptr;
        if (status.GetSeverity() > 1) {
            // No transfer: the caller's words stay.
        } else if (m_dmaRead && device != nullptr) {
            uint64_t bytes = 0;
            const int32_t code =
                device->Read(out, GetDataPortAddress(), static_cast<int32_t>(nbrWords), &bytes, 0);
            HW_KeepLargerCode(status, DDrStatus(code));
            if (status.GetSeverity() < 2 && bytes != 4ull * nbrWords) {
                HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_IO_READ));
            }
        } else {
            HW_KeepLargerCode(status, DirectRead(CPortDataAccess, nbrWords, out));
        }
    } catch (...) {
        // A read that runs out of memory puts the pointers and the read mode
        // back too: left, every later read kept them as the values to restore.
        restore();
        throw;
    }
    restore();
    if (reload) {
        if (external) {
            FlushControllerDataIntoExtMemory();
            WaitDDRMemoryBeforeRead();
        }
        LoadAndKeep(m_listReadMemory, status);
    }
    return status;
}

DDrStatus TRcTOR866::MemoryWrite(int64_t startBlock, uint32_t nbrWords, bool external, const uint32_t* words)
{
    DDrStatus status;
    const Register saved[] = {CPortWriteFormat, SegmentDepth, SegWriteCurDepth, MemWriteStartAddr,
                              MemWriteCurrentAddr};
    uint32_t savedValues[std::size(saved)];
    for (size_t i = 0; i < std::size(saved); ++i) {
        savedValues[i] = Reg(saved[i]).RequestedVal();
    }
    Reg(CPortWriteFormat).SetVal(external ? 0x43000000 : 0x42000000);
    Reg(SegmentDepth).SetVal(0);
    Reg(SegWriteCurDepth).SetVal(0);
    Reg(MemWriteStartAddr).SetVal(static_cast<uint32_t>(startBlock) << 4);
    Reg(MemWriteCurrentAddr).SetVal(static_cast<uint32_t>(startBlock) << 4);
    const auto restore = [&] {
        for (size_t i = 0; i < std::size(saved); ++i) {
            Reg(saved[i]).SetVal(savedValues[i]);
        }
    };
    try {
        // As for a read: behind a failed pointer load the words would land
        // wherever the pointers were left, over another block's.
        LoadAndKeep(m_listWriteMemory, status);
        if (status.GetSeverity() <= 1) {
            HW_KeepLargerCode(status, DirectWords(CPortDataAccess, words, nbrWords));
        }
    } catch (...) {
        // As for a read that runs out of memory.
        restore();
        throw;
    }
    restore();
    LoadAndKeep(m_listWriteMemory, status);
    return status;
}

DDrStatus TRcTOR866::MemoryLookupWrite(int32_t table, int32_t start, uint32_t n, const uint32_t* values)
{
    DDrStatus status;
    const uint32_t select = table == -1 ? 0xF000u : ((1u << (table & 0x1F)) & 0xFu) << 12;
    Reg(CPortLookupAddr).SetVal((static_cast<uint32_t>(start) & 0x3FF) | select);
    LoadAndKeep(m_listWriteLookUp, status);
    const bool addressed = status.GetSeverity() <= 1;
    const bool registerLog = DDrLog::IsRegistersLogEnabled();
    try {
        if (registerLog) {
            DDrLogReg(Device(), "--- TOR866 WriteLookUp in TOR nb: %d, nbrValues: %d\n", m_chip,
                      static_cast<int32_t>(n));
            DDrLog::SetIsRegLogEnabled(false);
        }
        // Behind a failed address load the values would land over another
        // table's.
        const uint32_t quarter = n / 4;
        uint32_t written = 0;
        for (int32_t part = 0; part < 4 && addressed; ++part) {
            const uint32_t count = part < 3 ? quarter : n - written;
            HW_KeepLargerCode(status, DirectWords(CPortLookupData, values + written, count));
            written += count;
        }
    } catch (...) {
        // A write that ran out of memory must not leave the process's
        // register log off.
        if (registerLog) {
            DDrLog::SetIsRegLogEnabled(true);
        }
        throw;
    }
    if (registerLog) {
        DDrLog::SetIsRegLogEnabled(true);
        DDrLogReg(Device(), "---------------------------------------------------------------------\n");
    }
    return status;
}

DDrStatus TRcTOR866::MemoryLookupRead(int32_t table, int32_t start, uint32_t n, uint32_t* out)
{
    DDrStatus status;
    Reg(CPortLookupAddr)
        .SetVal((static_cast<uint32_t>(start) & 0x3FF) | ((static_cast<uint32_t>(table) & 3) << 24));
    LoadAndKeep(m_listReadLookUp, status);
    // Behind a failed address load the read brings another table's words.
    if (status.GetSeverity() <= 1) {
        HW_KeepLargerCode(status, DirectRead(CPortLookupData, n, out));
    }
    return status;
}

DDrStatus TRcTOR866::WriteLookUpTable(const TRcTOR866LookUpTable& table)
{
    DDrStatus status;
    if (table.GetId() != m_lastLookUpTableId || !table.GetLoaded()) {
        // A table that did not arrive is written again next time; so is the
        // former one, which a write cut short (by a failure or by memory
        // running out) left partly overwritten.
        m_lastLookUpTableId = -1;
        status = MemoryLookupWrite(-1, 0, LookUpEntries, table.GetValues());
        if (status.GetSeverity() < 2) {
            m_lastLookUpTableId = table.GetId();
        }
    }
    m_lookUpTableLoaded = true;
    return status;
}

DDrStatus TRcTOR866::WriteBlockToMemory(DDrDevice* device, uint32_t portAddr, uint32_t value,
                                        uint32_t nbrWords)
{
    DDrStatus status;
    const std::vector<uint32_t> buffer(1024, value);
    while (nbrWords > 0) {
        const uint32_t count = std::min<uint32_t>(nbrWords, 1024);
        HW_KeepLargerCode(status,
                          DDrStatus(device->Write(buffer.data(), portAddr, static_cast<int32_t>(count), 0)));
        nbrWords -= count;
    }
    return status;
}

DDrStatus TRcTOR866::ResetMemory(DDrDevice* device, uint64_t externalWords)
{
    DDrStatus status;
    const uint32_t patterns[] = {0xAAAAAAAA, 0x55555555, 0, 0xFFFFFFFF};
    const auto fill = [&](uint32_t writeFormat, uint64_t words) {
        Reg(CPortWriteFormat).SetVal(writeFormat);
        for (const Register reg : {SegmentDepth, SegWriteCurDepth, MemWriteStartAddr, MemWriteCurrentAddr}) {
            Reg(reg).SetVal(0);
        }
        for (const uint32_t pattern : patterns) {
            LoadAndKeep(m_listWriteMemory, status);
            uint64_t left = words;
            while (left > 0) {
                const auto count = static_cast<uint32_t>(std::min<uint64_t>(left, 0x40000000));
                HW_KeepLargerCode(status, WriteBlockToMemory(device, GetDataPortAddress(), pattern, count));
                left -= count;
            }
        }
    };
    fill(0x42000000, static_cast<uint64_t>(WordsPerBlock) * IntMemoryBlocks);
    if (HasExternalMemory(static_cast<TRcDescBoardA::AcqMode>(0), static_cast<TRcDescBoardA::AcqModeFlag>(4),
                          m_desc)) {
        fill(0x43000000, externalWords / 2);
    }
    return status;
}

DDrStatus TRcTOR866::ResetTimeStamps()
{
    DDrStatus status;
    Reg(MainCommand).SetVal(Reg(MainCommand).RequestedVal() | 2);
    LoadAndKeep("ResetTimeStamps", status);
    m_previousHigh = UINT32_MAX;
    m_previousExists = -1;
    m_wrapCount = 0;
    StartRunOfSegments();
    return status;
}

DDrStatus TRcTOR866::ChecksForInternal(int64_t addr, uint32_t& nbr, int32_t direction,
                                       DDrStatus& status) const
{
    constexpr int64_t end = static_cast<int64_t>(WordsPerBlock) * IntMemoryBlocks;
    if (addr < 0 || addr >= end || addr % WordsPerBlock != 0) {
        return DDrStatus(VI_ERROR_PARAMETER3);
    }
    if (nbr == 0 || (direction == 1 && nbr % WordsPerBlock != 0)) {
        return DDrStatus(VI_ERROR_PARAMETER4);
    }
    if (addr + static_cast<int64_t>(nbr) > end) {
        nbr = static_cast<uint32_t>(end - addr);
        HW_KeepLargerCode(status, DDrStatus(MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED));
    }
    return DDrStatus();
}

DDrStatus TRcTOR866::InternalDeviceIO(int64_t addr, uint32_t nbr, uint32_t* data, int32_t direction,
                                      int32_t type)
{
    if (data == nullptr) {
        return DDrStatus(VI_ERROR_PARAMETER5);
    }
    if (direction < 0 || direction > 1) {
        return DDrStatus(VI_ERROR_PARAMETER6);
    }
    const bool external = HasExternalMemory(static_cast<TRcDescBoardA::AcqMode>(0),
                                            static_cast<TRcDescBoardA::AcqModeFlag>(4), m_desc);
    DDrStatus status;
    if (type == 1 && !external) {
        type = 2;
    }
    switch (type) {
    case 0: {
        const DDrStatus check = ChecksForInternal(addr, nbr, direction, status);
        if (check.GetCode() != 0) {
            return check;
        }
        HW_KeepLargerCode(status, direction == 1
                                      ? MemoryWrite(addr / WordsPerBlock, nbr, false, data)
                                      : MemoryRead(false, addr / WordsPerBlock, nbr, false, true, data));
        return status;
    }
    case 1: {
        // Address and count together in 64 bits: their sum must not wrap.
        if (addr < 0 || addr > Tor866ExtMemLimitWords || addr % WordsPerBlock != 0) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        if (addr + static_cast<int64_t>(nbr) > Tor866ExtMemLimitWords || nbr == 0 ||
            (direction == 1 && nbr <= 4)) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        try {
            HW_KeepLargerCode(status, direction == 1
                                          ? MemoryWrite(addr / WordsPerBlock, nbr, true, data)
                                          : MemoryRead(false, addr / WordsPerBlock, nbr, true, true, data));
        } catch (...) {
            // An access that runs out of memory part way still ends as one
            // that ends: the port kept the read's word, never flushed nor set
            // idle.
            EndDataReadout();
            throw;
        }
        EndDataReadout();
        return status;
    }
    case 2:
        return DDrStatus(MORVANE_ERROR_NO_DATA);
    case 16:
    case 17:
    case 18:
    case 19:
    case 31: {
        if (addr < 0 || addr > LookUpEntries) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        if (nbr == 0) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        if (addr + static_cast<int64_t>(nbr) > LookUpEntries) {
            // At the tables' end no entry is left to adapt the count to: cut
            // to none, the access would move nothing and answer the warning.
            if (addr == LookUpEntries) {
                return DDrStatus(VI_ERROR_PARAMETER3);
            }
            nbr = static_cast<uint32_t>(LookUpEntries - addr);
            HW_KeepLargerCode(status, DDrStatus(MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED));
        }
        const int32_t table = type == 31 ? -1 : type - 16;
        HW_KeepLargerCode(status, direction == 1
                                      ? MemoryLookupWrite(table, static_cast<int32_t>(addr), nbr, data)
                                      : MemoryLookupRead(table, static_cast<int32_t>(addr), nbr, data));
        return status;
    }
    case 32: {
        if (!external) {
            return DDrStatus(MORVANE_ERROR_NO_DATA);
        }
        if (addr < 0 || addr > 2) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        if (nbr != 1) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        const uint32_t shadow = m_dPortShadow;
        const auto shadowKept = KeepShadowOnException(m_dPortShadow);
        const Tor866DirectPortKept kept(Reg(DPortDirectAddr), Reg(DPortDirectData));
        m_dPortShadow &= ~Tor866DPortConversion;
        try {
            m_control->XListAdd(Reg(DPortSetting), HW_Control::WriteDev,
                                ChooseValueToWriteIn_DPortSet(m_dPortShadow, 0));
            m_control->XListAdd(Reg(DPortDirectAddr), HW_Control::WriteDev, static_cast<uint32_t>(addr));
            m_control->XListExe(nullptr, true);
            HW_KeepLargerCode(status, m_control->XListStatus());
            HW_KeepLargerCode(status, DirectRead(DPortDirectData, 1, data));
        } catch (...) {
            // A read that runs out of memory part way still ends as one that
            // reads: its word of the port, the conversion off, was left in
            // the register and sent with every later load of its lists.
            m_dPortShadow = shadow;
            EndDataReadout();
            throw;
        }
        // The conversion comes back as the setup had it: the modes that
        // feed an FPGA keep it off, and the reload of an unchanged setup
        // writes the D-port from this shadow.
        m_dPortShadow = shadow;
        EndDataReadout();
        return status;
    }
    default:
        return DDrStatus(VI_ERROR_PARAMETER7);
    }
}

DDrStatus TRcTOR866::PrepareForGEnDataWrite(uint32_t& port)
{
    Reg(MemWriteCurrentAddr).SetVal(0);
    Reg(CPortWriteFormat).SetVal(0x42000005);
    port = GetDataPortAddress();
    return Load(m_listWriteGen);
}

const char* TRcTOR866::GetStatusString() const
{
    const uint32_t s = ReadStatus();
    const auto bit = [s](int32_t index) { return static_cast<int32_t>((s >> index) & 1); };
    char text[1024];
    std::snprintf(
        text, sizeof text,
        "---- TOR %ld Status ----\nacqRun = %d\ngenRun = %d\nlastASeg = %d\nlastGSeg = %d\nffFull = "
        "%d\nffEmpty = %d\nffMFull = %d\nffMEmpty = %d\npreTrigZo = %d\npostTrigZo = %d\ntrigOcc = "
        "%d\nmemWrBusy = %d\nmemRdBusy = %d\nacqWrap = %d\noverAdd = %d\nfastClk = %d\neccCorr0 = "
        "%d\neccDetect0 = %d\neccCorr1 = %d\neccDetect1 = %d\nlimMem = %d\ndFpRdy = %d\nunused1 = "
        "%d\ngenDscrPl = %d\ngenDataPl = %d\nunused2 = %d\n",
        static_cast<long>(m_chip), bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), bit(7), bit(8),
        bit(9), bit(10), bit(11), bit(12), bit(13), bit(14), bit(15), bit(16), bit(17), bit(18), bit(19),
        static_cast<int32_t>((s >> 20) & 3), bit(22), bit(23), bit(24), bit(25),
        static_cast<int32_t>(s >> 26));
    m_statusText = text;
    return m_statusText.c_str();
}
