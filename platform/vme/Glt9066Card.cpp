#include "Glt9066Card.h"

#include "PciModule.h"
#include "Tsi148Slot.h"

#include <algorithm>
#include <bit>
#include <string>

namespace vmemodel {

namespace {

constexpr uint32_t WordsPerPage = 1024;
constexpr uint32_t IdentifierWord = 17;
constexpr uint32_t IdentifierChars = 12;
constexpr uint32_t Ddr2Access = 0x2624;
constexpr uint32_t BankPortData = 0x2600;
constexpr uint32_t BankPortAddress = 0x2604;
constexpr uint32_t BankPortSelect = 0x2608;
constexpr uint32_t ProcDcm = 0x2280;
constexpr uint32_t CommDcm = 0x2680;
constexpr uint32_t CommDigitizerDcms = 0xBF0000;
constexpr uint32_t ProcPort = 0x2200;
constexpr uint32_t CommPort = 0x3200;
// The driver's registers of the FPGAs' buffers: the PROC FPGA's data port and
// buffer identity, the COMM FPGA's indirect address (its DDR2 read port) and
// buffer identity, the multi-TOR formatted port of the memory controllers and
// the data source that selects their memory.
constexpr uint32_t ProcData = 0x2000;
constexpr uint32_t ProcBufferId = 0x2008;
constexpr uint32_t CommIndirect = 0x2404;
constexpr uint32_t CommBufferId = 0x2408;
constexpr uint32_t TorFormatted = 0x1850;
constexpr uint32_t DataSource = 0x308;
constexpr uint32_t FirstBufferId = 0x80;
constexpr uint32_t LocalBusGranted = 0x1000;
constexpr uint32_t FifoReset = 0x2324;
constexpr uint32_t FillFirst = 0x2310;
constexpr uint32_t FillSecond = 0x2314;
constexpr uint32_t InterruptBlock = 0x304;
constexpr uint32_t PollStatus = 0x300;
constexpr uint32_t RunningBit = 0x10000;
constexpr uint32_t HsdlToDdr2 = 0x270C;
constexpr uint32_t Ddr2LinkBusy = 0xF000;
constexpr uint32_t FifoEmptyBit = 1;
constexpr uint32_t FifoStoppedBit = 2;
constexpr uint32_t EngineEnable = 0x40000000;
constexpr uint32_t ForceTrigger = 0x50000000;
constexpr uint32_t FlushBit = 0x8000000;
constexpr uint32_t ClearAdcRising = 0x10000;
constexpr uint32_t ClearAdcFalling = 0x20000;
constexpr uint32_t MainStatus = 0x4200;
constexpr uint32_t AdcControl = 0x22FC;
constexpr uint32_t SecondAdcControl = 0x229C;
// Each FPGA's page selector is direct register 9 of its register bank
// (0x2000 + 0x400 per FPGA).
constexpr uint32_t ProcPageSelector = 0x2024;
constexpr uint32_t CommPageSelector = 0x2424;
constexpr uint32_t AdcEmpty = 1;
constexpr uint32_t AdcFull = 2;
constexpr uint32_t AdcFlush = 0x40000000;
constexpr uint32_t AdcStart = 0x80000000;
constexpr uint32_t InterruptCause = 0x4000000;
constexpr uint32_t AcknowledgeBit = 0x80000000;
constexpr uint32_t InterruptControl = 0x68;
constexpr uint32_t FifoSelect = 0x82;
constexpr uint32_t SwapBit = 0x80000000;
constexpr uint32_t LookupCount = 4096;
constexpr uint32_t FirCount = 164;
constexpr uint32_t EngineBusy = 0x10000;
constexpr uint32_t BlockDoneBit = 0x10;
constexpr uint32_t TestBusyBit = 0x100;
constexpr uint32_t TestPassBit = 0x200;
constexpr uint32_t TestBusyReads = 2;
constexpr uint32_t TestCannotRunBit = 0x400;
constexpr uint32_t TestResultMask = 0x00FF0700;
constexpr uint32_t ShortSelfTest = 0x238;
constexpr uint32_t LongSelfTest = 0x38;
constexpr uint32_t LockBits = 0x1001;
constexpr uint32_t ControllerBytes = 0x24;
constexpr uint32_t PagedFirst = 0x80;
constexpr uint32_t PagedEnd = 0x200;
constexpr std::array<uint32_t, 2> FpgaBases{0x2200, 0x2600};

struct Link
{
    uint32_t receiverControl;
    uint32_t receiverStatus;
    uint32_t transmitterControl;
};
constexpr std::array<Link, 4> HsdlLinks{
    {{0x22A0, 0x22A4, 0x2684}, {0x22C8, 0x22CC, 0x26AC}, {0x26A0, 0x26A4, 0x2284}, {0x26C8, 0x26CC, 0x22AC}}};

pcimodel::SerialEepromSpi::Lines EepromLines()
{
    // Select field 0 or 1 in bits 20 and up: both reach the one EEPROM.
    return {1u << 18, 1u << 19, 1u << 17, 1u << 16, 0xFFE00000, 0};
}

uint32_t Swapped(uint32_t word)
{
    return (word << 16) | (word >> 16);
}

} // namespace

Glt9066Card::Glt9066Card(std::shared_ptr<pcimodel::PciModule> module, Mezzanine mezzanine)
    : m_module(std::move(module)), m_mezzanine(mezzanine), m_words(WindowBytes / 4), m_eeprom(EepromLines())
{
    m_words[0xB60 / 4] = 400u << 16;
    m_words[0xB68 / 4] = 480u << 16;
    // The FPGA status words carry the loaded firmware's identity: generation
    // 1, version 256 in both FPGAs; the COMM FPGA's also shows it configured.
    m_words[0x2318 / 4] = FirmwareIdentity;
    m_words[0x2708 / 4] = 0x80000000 | FirmwareIdentity;
    // Revision 1 of the front end's logic beside its type.
    const uint32_t identity = FrontEndType(mezzanine) << 16 | 1u;
    m_words[0x401C / 4] = identity;
    if (mezzanine != Mezzanine::Frt9566) {
        m_words[0x441C / 4] = identity;
    }
    // The mezzanine's timebase status with every clock manager locked, as
    // the FRT9566's library and the FRT1066's firmware model expect it, and
    // the FRT1066's ADC phase detector set.
    m_words[0x421C / 4] = mezzanine == Mezzanine::Frt9566 ? 0x00FF0000 : 0x0F770000;
    m_words[0x4224 / 4] = mezzanine == Mezzanine::Frt9566 ? 0 : 0x10000;
    m_words[0x424C / 4] = mezzanine == Mezzanine::Frt1066 ? 0x34A40000 : 0;
    m_words[0x4260 / 4] = 30u << 20;
    m_words[0x427C / 4] = 0x00010005;
    m_module->SetDirectWindowHook(this);
}

uint32_t Glt9066Card::FrontEndType(Mezzanine mezzanine)
{
    switch (mezzanine) {
    case Mezzanine::Frt1066:
        return 17;
    case Mezzanine::Frt9566:
        return 18;
    case Mezzanine::Qw1066:
        return 14;
    }
    return 0;
}

Glt9066Card::~Glt9066Card()
{
    m_module->SetDirectWindowHook(nullptr);
}

std::array<uint32_t, 64> Glt9066Card::RomWords(uint32_t manufacturerId)
{
    std::array<uint32_t, 64> words{};
    words[3] = 0x7F;
    words[4] = 0x84;
    words[5] = 0x84;
    words[6] = 1;
    words[7] = 'C';
    words[8] = 'R';
    words[9] = (manufacturerId >> 16) & 0xFF;
    words[10] = (manufacturerId >> 8) & 0xFF;
    words[11] = manufacturerId & 0xFF;
    uint32_t sum = 0;
    for (uint32_t k = 1; k < words.size(); ++k) {
        sum += words[k];
    }
    words[0] = (256 - sum % 256) % 256;
    return words;
}

void Glt9066Card::InstallRom(Tsi148Slot& slot) const
{
    const auto words = RomWords(ManufacturerId);
    std::copy(words.begin(), words.end(), slot.Bar2().begin());
}

const std::vector<uint32_t>& Glt9066Card::Writes(uint32_t address) const
{
    static const std::vector<uint32_t> none;
    const auto found = m_writes.find(address);
    return found != m_writes.end() ? found->second : none;
}

void Glt9066Card::Read(uint32_t address, uint32_t* words, uint32_t count)
{
    if (address == BankPortData && m_pinned.count(address) == 0) {
        MovePort(words, count, false);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        words[i] = ReadWord(address);
    }
}

void Glt9066Card::Write(uint32_t address, const uint32_t* words, uint32_t count)
{
    if (address == BankPortData && !m_tracing && m_writes.count(address) == 0) {
        MovePort(const_cast<uint32_t*>(words), count, true);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        WriteWord(address, words[i]);
    }
}

// A block through the bank port, page by page.
void Glt9066Card::MovePort(uint32_t* words, uint32_t count, bool write)
{
    auto& pages = m_ddr2[m_words[BankPortSelect / 4] & 1];
    uint32_t done = 0;
    while (done < count) {
        const uint32_t word = m_portAddress / 4;
        const uint32_t within = word % WordsPerPage;
        const uint32_t run = std::min(count - done, WordsPerPage - within);
        if (write) {
            auto& page = pages[word / WordsPerPage];
            page.resize(WordsPerPage);
            std::copy_n(words + done, run, page.begin() + within);
        } else if (const auto page = pages.find(word / WordsPerPage); page != pages.end()) {
            std::copy_n(page->second.begin() + within, run, words + done);
        } else {
            // A page never written reads as zeros and stays unwritten: the
            // indirect port still shows the words that name it.
            std::fill_n(words + done, run, 0u);
        }
        done += run;
        m_portAddress += 4 * run;
    }
}

void Glt9066Card::ControlWritten(uint32_t address, uint32_t value)
{
    // FPGA 3 interrupts through the bridge's own control register.
    if (address == InterruptControl && (value & 0x80000000) != 0) {
        m_pending = true;
        ++m_interruptsRaised;
    }
}

bool Glt9066Card::InterruptRequested() const
{
    return m_pending && (m_interruptEnable & InterruptCause) != 0;
}

void Glt9066Card::SetPending(bool pending)
{
    m_pending = pending;
    if (pending) {
        ++m_interruptsRaised;
    }
    m_module->HookInterruptChanged();
}

void Glt9066Card::StartAcquisition()
{
    m_acquiring = true;
    m_runningLeft = m_runningReads;
    m_runningUntilFilled = Glt9006Identity();
}

bool Glt9066Card::Glt9006Identity() const
{
    // The identifier's 12 characters lie in descriptor words 17 to 20, low
    // byte first; each word sits in the bridge EEPROM as two 16-bit words,
    // high half first.
    std::string identifier;
    for (uint32_t k = 0; k < IdentifierChars; ++k) {
        const uint32_t word = IdentifierWord + k / 4;
        const uint32_t value =
            (uint32_t{m_module->Eeprom().Word(2 * word)} << 16) | m_module->Eeprom().Word(2 * word + 1);
        const auto c = static_cast<char>((value >> (8 * (k % 4))) & 0xFF);
        if (c == '\0') {
            break;
        }
        identifier += c;
    }
    return identifier == "R3650E668" || identifier == "R3650E669";
}

Glt9066Card::Adc* Glt9066Card::MezzanineAdc(uint32_t address)
{
    const uint32_t page = m_words[ProcPageSelector / 4];
    if (address == AdcControl && page == 0) {
        return &m_adcs[0];
    }
    return address == SecondAdcControl && page == 1 ? &m_adcs[1] : nullptr;
}

uint32_t Glt9066Card::ReadAdc(Adc& adc)
{
    if ((adc.status & AdcStart) != 0 && !Countdown(adc.readsToFull)) {
        adc.status = (adc.status & ~AdcEmpty) | AdcFull;
    }
    return adc.status;
}

void Glt9066Card::WriteAdc(Adc& adc, uint32_t value)
{
    if (value == AdcFlush) {
        adc.status = AdcFlush | AdcEmpty;
    } else if (value == AdcStart) {
        adc.status = AdcStart | AdcEmpty;
        adc.readsToFull = m_adcFillReads;
    } else {
        adc.status = value;
    }
}

// Whether a state that lasts a count of reads still shows on this one.
bool Glt9066Card::Countdown(uint32_t& left)
{
    if (left == 0) {
        return false;
    }
    --left;
    return true;
}

void Glt9066Card::WriteAcquisitionControl(uint32_t value)
{
    if ((value & FlushBit) != 0) {
        m_clearAdcEdges = 0;
    }
    if ((value & EngineEnable) == 0) {
        if ((m_clearAdcEdges & ClearAdcRising) != 0) {
            m_clearAdcEdges |= ClearAdcFalling;
        }
        m_filled = false;
    } else if ((value & ForceTrigger) == ForceTrigger) {
        m_clearAdcEdges |= ClearAdcRising;
        m_filled = !m_fillNeverEnds;
        if (m_filled) {
            m_runningUntilFilled = false;
        }
    }
}

uint32_t Glt9066Card::Ddr2Word(uint32_t bank, uint32_t address) const
{
    const auto& pages = m_ddr2.at(bank & 1);
    const uint32_t word = address / 4;
    const auto page = pages.find(word / WordsPerPage);
    return page != pages.end() ? page->second[word % WordsPerPage] : 0;
}

void Glt9066Card::SetDdr2Word(uint32_t bank, uint32_t address, uint32_t word)
{
    auto& page = m_ddr2.at(bank & 1)[address / 4 / WordsPerPage];
    page.resize(WordsPerPage);
    page[address / 4 % WordsPerPage] = word;
}

void Glt9066Card::SetBuffer(uint32_t fpga, uint32_t select, std::vector<uint32_t> words)
{
    m_buffers[((fpga == 1 ? ProcPort : CommPort) << 8) | (select & 0xFF)] = std::move(words);
}

const std::vector<uint32_t>& Glt9066Card::Buffer(uint32_t fpga, uint32_t select)
{
    return m_buffers[((fpga == 1 ? ProcPort : CommPort) << 8) | (select & 0xFF)];
}

std::vector<uint32_t>& Glt9066Card::PortBuffer(uint32_t base)
{
    return m_buffers[(base << 8) | (m_words[(base + 8) / 4] & 0xFF)];
}

uint32_t Glt9066Card::ReadPort(uint32_t base)
{
    const std::vector<uint32_t>& buffer = PortBuffer(base);
    uint32_t& pointer = m_readPointers[base];
    const uint32_t word = pointer < buffer.size()
                              ? buffer[pointer]
                              : MemoryWord(base == ProcPort ? 1 : 2, m_words[(base + 8) / 4], pointer);
    ++pointer;
    return (m_words[(base + 8) / 4] & SwapBit) != 0 ? Swapped(word) : word;
}

void Glt9066Card::WritePort(uint32_t base, uint32_t value)
{
    PortBuffer(base).push_back(value);
}

// The DDR2 bank the COMM FPGA's buffer identity names (0: bank A), read
// through the indirect address while the driver holds that bank's local
// bus; otherwise the register's word.
uint32_t Glt9066Card::ReadIndirect(uint32_t stored)
{
    const uint32_t bank = m_words[CommBufferId / 4] == 0 ? 0 : 1;
    if ((m_controllers[bank].status & LocalBusGranted) == 0) {
        return stored;
    }
    const uint32_t word = Ddr2MemoryWord(bank, m_indirectAddress);
    m_indirectAddress += 4;
    return word;
}

uint32_t Glt9066Card::Ddr2MemoryWord(uint32_t bank, uint32_t address) const
{
    const auto& pages = m_ddr2.at(bank & 1);
    const uint32_t word = address / 4;
    const auto page = pages.find(word / WordsPerPage);
    return page != pages.end() ? page->second[word % WordsPerPage] : MemoryWord(2, bank & 1, word);
}

bool Glt9066Card::ControllerRegister(uint32_t address, uint32_t& bank, uint32_t& offset) const
{
    if (!Ddr2Open()) {
        return false;
    }
    for (uint32_t b = 0; b < 2; ++b) {
        const uint32_t base = b == 0 ? 0x2680 : 0x2680 + ControllerBytes;
        if (address >= base && address < base + ControllerBytes) {
            bank = b;
            offset = address - base;
            return true;
        }
    }
    return false;
}

uint32_t Glt9066Card::ReadController(uint32_t bank, uint32_t offset)
{
    Controller& controller = m_controllers[bank];
    switch (offset) {
    case 4:
        if (controller.busyReads > 0 && --controller.busyReads == 0) {
            controller.status &= ~TestBusyBit;
        }
        return controller.status;
    case 8:
        return controller.identity;
    case 0x14: {
        if (controller.blockRead.empty()) {
            return 0;
        }
        const uint32_t word = controller.blockRead.front();
        controller.blockRead.erase(controller.blockRead.begin());
        return word;
    }
    case 0x20:
        return controller.errorCount;
    default:
        return *PageWord(0x2680 + bank * ControllerBytes + offset);
    }
}

void Glt9066Card::WriteController(uint32_t bank, uint32_t offset, uint32_t value)
{
    Controller& controller = m_controllers[bank];
    switch (offset) {
    case 0:
        Command(controller, bank, value);
        break;
    case 8:
        controller.identity = (value & 0xFFFFFF00) | 0x56;
        break;
    case 0xC:
        controller.blockAddress = value;
        break;
    case 0x10:
        controller.blockWrite.push_back(value);
        break;
    default:
        break;
    }
}

void Glt9066Card::Command(Controller& controller, uint32_t bank, uint32_t value)
{
    if (value >= 0x10000) {
        const uint32_t lane = (value >> 16) & 7;
        Tap& tap = controller.taps[lane];
        if ((value >> 24) == 0xFF) {
            tap.coarse += (value & 0x400000) != 0 ? 1 : -1;
        } else if ((value & 0x80000) != 0 && (value & 0x300000) == 0) {
            tap = Tap{};
        } else {
            tap.fine += (value & 0x100000) != 0 ? 1 : -1;
        }
        return;
    }
    controller.status &= ~BlockDoneBit;
    const uint32_t done = m_blockNeverEnds ? 0 : BlockDoneBit;
    switch (value) {
    case 1:
        controller.status |= 1;
        break;
    case 0x400:
    case 0x1400:
        controller.status |= LockBits;
        break;
    case 0x800:
        controller.status &= ~0x1000u;
        break;
    case 4:
        for (uint32_t i = 0; i < controller.blockWrite.size() && i < 8; ++i) {
            SetDdr2Word(bank, controller.blockAddress + 4 * i, controller.blockWrite[i]);
        }
        controller.blockWrite.clear();
        controller.status |= done;
        break;
    case 2:
        controller.blockRead.clear();
        for (uint32_t i = 0; i < 8; ++i) {
            controller.blockRead.push_back(Ddr2Word(bank, controller.blockAddress + 4 * i));
        }
        controller.status |= done;
        break;
    case 0x20:
    case 0x28:
    case 0x30: {
        const uint32_t pattern = (value - 0x20) / 8;
        SelfTest(controller, 0xA0 + pattern, (controller.failingPatterns & (1u << pattern)) == 0);
        break;
    }
    case LongSelfTest:
    case ShortSelfTest: {
        const uint32_t failures = LaneFailures(controller);
        const bool patternPasses = value == ShortSelfTest || (controller.failingPatterns & (1u << 3)) == 0;
        SelfTest(controller, failures, failures == 0 && patternPasses);
        break;
    }
    default:
        break;
    }
}

uint32_t Glt9066Card::LaneFailures(const Controller& controller) const
{
    uint32_t failures = 0;
    for (uint32_t lane = 0; lane < Lanes; ++lane) {
        const Tap& tap = controller.taps[lane];
        const Eye& eye = controller.eyes[lane];
        if (tap.coarse < eye.coarseLow || tap.coarse > eye.coarseHigh || tap.fine < eye.fineLow ||
            tap.fine > eye.fineHigh) {
            failures |= 1u << lane;
        }
    }
    return failures;
}

void Glt9066Card::SelfTest(Controller& controller, uint32_t result, bool pass)
{
    controller.status &= ~TestResultMask;
    if (controller.testCannotRun) {
        controller.status |= TestCannotRunBit;
        controller.busyReads = 0;
        return;
    }
    controller.status |= TestBusyBit | (pass ? TestPassBit : 0) | (result << 16);
    controller.errorCount = pass ? 0 : static_cast<uint32_t>(std::popcount(result & 0xFF));
    controller.busyReads = TestBusyReads;
}

uint32_t Glt9066Card::Page(uint32_t base) const
{
    if (base == FpgaBases[0]) {
        return m_words[ProcPageSelector / 4];
    }
    // The library's DDR2 host access opens the same page as the driver's
    // selector does.
    return m_words[Ddr2Access / 4] == 1 ? 1 : m_words[CommPageSelector / 4];
}

uint32_t* Glt9066Card::PageWord(uint32_t address)
{
    for (const uint32_t base : FpgaBases) {
        if (address < base + PagedFirst || address >= base + PagedEnd) {
            continue;
        }
        const uint32_t page = Page(base);
        if (page == 0) {
            return nullptr;
        }
        auto& words = m_pages[{base, page}];
        words.resize((PagedEnd - PagedFirst) / 4);
        return &words[(address - base - PagedFirst) / 4];
    }
    return nullptr;
}

uint32_t Glt9066Card::PagedRegister(uint32_t address, uint32_t page) const
{
    if (page == 0) {
        return Register(address);
    }
    for (const uint32_t base : FpgaBases) {
        const auto words = m_pages.find({base, page});
        if (address >= base + PagedFirst && address < base + PagedEnd && words != m_pages.end()) {
            return words->second[(address - base - PagedFirst) / 4];
        }
    }
    return 0;
}

uint32_t Glt9066Card::ReadLink(uint32_t address) const
{
    const auto word = [this](uint32_t at) { return m_words[at / 4]; };
    for (const uint32_t control : {0x2730u, 0x2740u}) {
        if (address == control + 4) {
            const uint32_t value = word(control);
            if ((value & 0x80000000) != 0) {
                return 0x80190000 | (value & 0xFFFF);
            }
            return (value & 0x130000) == 0x130000 ? 0x190000 : 0;
        }
    }
    for (const uint32_t control : {0x2710u, 0x2720u}) {
        if (address == control + 4) {
            const uint32_t value = word(control);
            if ((value & 0x80000000) != 0) {
                return 0x801F0000 | (value & 0xFFFF);
            }
            return (value & 0x30000) != 0 ? 0x1F0000 : 0;
        }
    }
    for (const Link& link : HsdlLinks) {
        if (address == link.receiverStatus) {
            if ((word(link.transmitterControl) & 0x90000000) == 0x90000000) {
                return 2;
            }
            return (word(link.receiverControl) & 0x80000000) != 0 ? 1 : 0;
        }
    }
    return word(address);
}

uint32_t Glt9066Card::ReadMezzanine(uint32_t address)
{
    const bool frt1066 = m_mezzanine == Mezzanine::Frt1066;
    switch (address) {
    case MainStatus:
        return (m_words[address / 4] & ~0x30000u) | (frt1066 ? m_clearAdcEdges : (m_acquiring ? 0x10000 : 0));
    case 0x4234:
        return frt1066 ? (m_lookupEngine.busy ? EngineBusy : 0) : m_words[address / 4];
    case 0x4238:
        return frt1066 ? m_words[address / 4] : (m_acquiring ? 0xF0F00000 : 0);
    case 0x4244:
        return frt1066 ? (m_firEngine.busy ? EngineBusy : 0) : m_words[address / 4];
    default:
        return m_words[address / 4];
    }
}

void Glt9066Card::WriteMezzanine(uint32_t address, uint32_t value)
{
    m_words[address / 4] = value;
    if (address == 0x4200 && (value & 0x10000) != 0) {
        // The mezzanine's reset ends a running acquisition.
        m_acquiring = false;
    }
    if (m_mezzanine == Mezzanine::Frt9566) {
        if (address == 0x4220) {
            m_acquiring = (value & 0x10000) != 0;
        } else if (address == 0x4228 && (value & 0x10000) != 0) {
            StartAcquisition();
        } else if (address == 0x4240) {
            const uint32_t input = (value >> 16) & 7;
            if ((value & 0x10000000) != 0) {
                m_offsets[input] = m_words[0x4244 / 4] >> 16;
            }
            if ((value & 0x1000000) != 0) {
                m_gains[input] = m_words[0x4244 / 4] >> 16;
            }
        }
        return;
    }
    if (address == 0x4230) {
        if ((value & 0x10000) != 0) {
            m_lookupEngine = {true, 0};
            m_lookupTable = (value >> 18) & 3;
            m_lookup[m_lookupTable].clear();
        } else if ((value & 0x20000) != 0) {
            m_lookupEngine.busy = false;
        }
    } else if (address == 0x4238 && m_lookupEngine.busy) {
        m_lookup[m_lookupTable].push_back(static_cast<int16_t>(value >> 16));
        m_lookupEngine.busy = ++m_lookupEngine.received < LookupCount;
    } else if (address == 0x4240) {
        if ((value & 0x10000) != 0) {
            m_firEngine = {true, 0};
            m_firStart = value;
            m_fir.clear();
        } else if ((value & 0x20000) != 0) {
            m_firEngine.busy = false;
        }
    } else if (address == 0x4248 && m_firEngine.busy) {
        m_fir.push_back(static_cast<int16_t>(value >> 16));
        m_firEngine.busy = ++m_firEngine.received < FirCount;
    }
}

uint32_t Glt9066Card::ReadWord(uint32_t address)
{
    if (const auto pinned = m_pinned.find(address); pinned != m_pinned.end()) {
        return pinned->second;
    }
    uint32_t bank = 0;
    uint32_t offset = 0;
    if (pcimodel::FlashController::Handles(address)) {
        return m_flash.Read(address);
    }
    if (ControllerRegister(address, bank, offset)) {
        return ReadController(bank, offset);
    }
    if (Adc* adc = MezzanineAdc(address); adc != nullptr) {
        return ReadAdc(*adc);
    }
    if (const uint32_t* paged = PageWord(address); paged != nullptr) {
        return *paged;
    }
    if (address >= 0x4000 && address < 0x4500) {
        return ReadMezzanine(address);
    }
    const uint32_t stored = m_words[address / 4];
    switch (address) {
    case EepromRegister:
        return m_eeprom.ReadRegister();
    case ProcDcm:
        return (stored & 0xFFFF0000) | ((stored & 0x1E0000) == 0x1E0000 ? 0xE : 0);
    case CommDcm:
        // The driver enables the clock managers a digitizer uses (0xBF0000),
        // the board library all of them: either set locks the four.
        return (stored & 0xFFFF0000) | ((stored & CommDigitizerDcms) == CommDigitizerDcms ? 0xF : 0);
    case BankPortData: {
        const uint32_t word = Ddr2Word(m_words[BankPortSelect / 4], m_portAddress);
        m_portAddress += 4;
        return word;
    }
    case ProcPort:
    case CommPort:
        return ReadPort(address);
    case ProcData:
        return (m_words[ProcBufferId / 4] & FirstBufferId) != 0 ? ReadPort(ProcPort) : stored;
    case CommIndirect:
        return ReadIndirect(stored);
    case TorFormatted:
        return TorMemoryWord(m_torSource, m_torIndex++);
    case FillFirst:
    case FillSecond:
        return stored | (m_filled ? FifoStoppedBit : FifoEmptyBit);
    case HsdlToDdr2:
        return (stored & ~Ddr2LinkBusy) | (Countdown(m_ddr2BusyLeft) ? Ddr2LinkBusy : 0);
    case PollStatus: {
        uint32_t left = m_runningLeft;
        const bool running =
            m_runningUntilFilled || (left > 0 && m_runningLeft.compare_exchange_strong(left, left - 1));
        return (stored & ~RunningBit) | (running ? RunningBit : 0);
    }
    case InterruptBlock:
        return m_pending ? InterruptCause : 0;
    default:
        return ReadLink(address);
    }
}

void Glt9066Card::WriteWord(uint32_t address, uint32_t value)
{
    if (m_tracing) {
        m_trace.push_back({address, value});
    }
    if (const auto recorded = m_writes.find(address); recorded != m_writes.end()) {
        recorded->second.push_back(value);
    }
    uint32_t bank = 0;
    uint32_t offset = 0;
    if (pcimodel::FlashController::Handles(address)) {
        const size_t loads = m_flash.Loads().size();
        m_flash.Write(address, value);
        if (m_flash.Loads().size() != loads) {
            // A configuration loaded from flash starts its FPGA afresh.
            m_clearAdcEdges = 0;
            m_filled = false;
        }
        return;
    }
    if (ControllerRegister(address, bank, offset)) {
        *PageWord(address) = value;
        WriteController(bank, offset, value);
        return;
    }
    if (Adc* adc = MezzanineAdc(address); adc != nullptr) {
        WriteAdc(*adc, value);
    }
    if (uint32_t* paged = PageWord(address); paged != nullptr) {
        *paged = value;
        return;
    }
    if (address >= 0x4000 && address < 0x4500) {
        WriteMezzanine(address, value);
        return;
    }
    switch (address) {
    case EepromRegister:
        m_eeprom.WriteRegister(value);
        break;
    case 0xB60:
    case 0xB68:
        // The sensors' conversions start on a write; their readings stay.
        return;
    case BankPortData:
        SetDdr2Word(m_words[BankPortSelect / 4], m_portAddress, value);
        m_portAddress += 4;
        return;
    case BankPortAddress:
        m_portAddress = value;
        break;
    case ProcPort:
    case CommPort:
        WritePort(address, value);
        return;
    case ProcPort + 4:
    case CommPort + 4:
        m_readPointers[address - 4] = value;
        break;
    case ProcPort + 8:
    case CommPort + 8:
        // A buffer selected is read from its start.
        m_readPointers[address - 8] = 0;
        break;
    case ProcBufferId:
        m_words[(ProcPort + 8) / 4] = value;
        m_readPointers[ProcPort] = 0;
        break;
    case CommIndirect:
        m_indirectAddress = value;
        break;
    case DataSource:
        m_torSource = (value >> 16) & 0xFF;
        m_torIndex = 0;
        break;
    case FifoReset:
        if ((value & 0x80000000) != 0) {
            m_buffers[(ProcPort << 8) | FifoSelect].clear();
        }
        break;
    case FillFirst:
    case FillSecond:
        WriteAcquisitionControl(value);
        break;
    case 0x2350:
    case 0x2750:
        if (value == 0x20000B0) {
            SetPending(true);
        }
        break;
    case InterruptBlock:
        if ((value & AcknowledgeBit) != 0) {
            SetPending(false);
        } else {
            m_interruptEnable = value;
            m_module->HookInterruptChanged();
        }
        break;
    case 0x360:
        if ((value & 0x10000) != 0) {
            StartAcquisition();
        }
        break;
    default:
        break;
    }
    m_words[address / 4] = value;
}

} // namespace vmemodel
