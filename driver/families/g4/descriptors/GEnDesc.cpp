#include "GEnDesc.h"

#include "DDrModel.h"
#include "GEnMemoryOption.h"
#include "MvModelOption.h"
#include "UTlCrt.h"

namespace {

constexpr DDrDescVarA::Type Relocating = DDrDescVarA::ShiftByLongLoad;

enum GEnRow : uint32_t
{
    GEnRowQNT9066 = 81,
    GEnRowZNT8966 = 82,
    GEnRowXNT9966 = 83,
};

constexpr uint32_t OptionZkBus = 52;
constexpr uint32_t OptionBatteryBackup = 54;
constexpr uint32_t OptionNBSFDR = 85;

// A valid descriptor names one of the generator boards 1 to 7; the library
// drives boards 1 and 2.
constexpr int32_t GenTypeFirst = 1;
constexpr int32_t GenTypeLastValid = 7;
constexpr int32_t GenTypeLastSupported = 2;

constexpr MvFPGALinks LinksReported = 2;
constexpr MvFPGALinks LinksOfGenType1 = 3;

} // namespace

GEnDesc::GEnDesc(MvIface iface, MvDevType devType)
    : TRcDescGLT9066(iface, devType), m_nbrFltr(Vars(), "nbrFltr", 8, 95, 0, Relocating, iface, devType),
      m_genType(Vars(), "genType", 32, 96, 0, Relocating, iface, devType),
      m_genMuxFact(Vars(), "genMuxFact", 8, 95, 8, Relocating, iface, devType),
      m_genMemory(Vars(), "genMemory", 32, 97, 0, Relocating, iface, devType),
      m_genMaxSegs(Vars(), "genMaxSegs", 32, 101, 0, Relocating, iface, devType),
      m_minGRate(Vars(), "minGRate", 8, 102, 8, Relocating, iface, devType),
      m_maxGRate(Vars(), "maxGRate", 8, 102, 16, Relocating, iface, devType),
      m_fifoSz(Vars(), "fifoSz", 32, 104, 0, Relocating, iface, devType),
      m_genVersn(Vars(), "genVersn", 16, 105, 0, Relocating, iface, devType),
      m_nbsfdr(Vars(), "NBSFDR", 1, 106, 0, Relocating, iface, devType)
{}

std::unique_ptr<DDrDesc> GEnDesc::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<GEnDesc>(iface, devType);
}

void GEnDesc::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                 const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    TRcDescGLT9066::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    m_genMuxFact.Set(16);
    m_genMemory.Set(0x20000);
    m_genMaxSegs.Set(200);
    m_fifoSz.Set(0x100000);
    m_minGRate.Set(84);
    m_maxGRate.Set(105);
    m_genType.Set(1);
    m_nbsfdr.Set(false);
    switch (static_cast<uint32_t>(model.modelId)) {
    case GEnRowQNT9066:
        SetNamed("nbrGenChan", 0);
        SetNamed("extClk", 1);
        break;
    case GEnRowZNT8966:
        SetNamed("nbrGenChan", 2);
        SetNamed("extClk", 1);
        break;
    case GEnRowXNT9966:
        SetNamed("nbrGenChan", 1);
        break;
    default:
        return;
    }
    m_genVersn.Set(1);
}

std::string& GEnDesc::GetEepromInfos(std::string& text) const
{
    return TRcDescGLT9066::GetEepromInfos(text);
}

std::string& GEnDesc::GetEepromVersion(std::string& text) const
{
    TRcDescGLT9066::GetEepromVersion(text);
    char piece[32];
    if (UTlCrt::snprintf(piece, sizeof piece, "-G%02d", static_cast<int>(m_genVersn.Get())) > 0) {
        text += piece;
    }
    return text;
}

bool GEnDesc::IsValid() const
{
    const int32_t genType = m_genType.Get();
    return genType >= GenTypeFirst && genType <= GenTypeLastValid && TRcDescGLT9066::IsValid();
}

bool GEnDesc::IsSupported() const
{
    const int32_t genType = m_genType.Get();
    return genType >= GenTypeFirst && genType <= GenTypeLastSupported && TRcDescGLT9066::IsSupported();
}

bool GEnDesc::IsSameVersion(const DDrDescA& other) const
{
    const auto* generator = dynamic_cast<const GEnDesc*>(&other);
    return generator != nullptr && generator->m_genVersn.Get() == m_genVersn.Get() &&
           TRcDescGLT9066::IsSameVersion(other);
}

bool GEnDesc::IsOptionPresent(const MvModelOption& option) const
{
    bool present = false;
    if (const GEnMemoryOption* memory = GEnMemoryOption::Find(option)) {
        present = m_genMemory.Get() == memory->memory;
    } else if (option.id == OptionZkBus) {
        present = GetAutoSyncBus();
    } else if (option.id == OptionNBSFDR) {
        present = m_nbsfdr.Get();
    }
    return present || TRcDescGLT9066::IsOptionPresent(option);
}

void GEnDesc::AddOption(const MvModelOption& option)
{
    if (const GEnMemoryOption* memory = GEnMemoryOption::Find(option)) {
        m_genMemory.Set(memory->memory);
        m_genMaxSegs.Set(memory->maxSegs);
    } else if (option.id == OptionZkBus) {
        SetNamed("zkBus", 1);
    } else if (option.id == OptionBatteryBackup) {
        SetNamed("bBackup", 1);
    } else if (option.id == OptionNBSFDR) {
        m_nbsfdr.Set(true);
    }
    TRcDescGLT9066::AddOption(option);
}

DDrDesc::BoardType GEnDesc::GetBoardType() const
{
    return static_cast<BoardType>(BoardTypeGEn);
}

MvFPGALinks GEnDesc::GetFPGALinks() const
{
    const MvFPGALinks links = TRcDescGLT9066::GetFPGALinks();
    return links == LinksReported && m_genType.Get() == 1 ? LinksOfGenType1 : links;
}
