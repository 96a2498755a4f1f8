#include "ChildTempFolder.h"
#include "DeepMissingFile.h"
#include "FailingAllocations.h"
#include "IS_Definitions.h"
#include "IS_DriverClosesOwed.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentDefinition.h"
#include "IS_InstrumentFactoryMvD1.h"
#include "IS_InstrumentFactoryMvG4.h"
#include "IS_InstrumentFactoryMvT3.h"
#include "IS_InstrumentMvD1.h"
#include "IS_InstrumentServer.h"
#include "IS_ServerHooks.h"
#include "MV_StatusEmitter.h"
#include "MvDrvGeneric.h"
#include "MvInstrumentFixture.h"
#include "MvStatusCodes.h"
#include "QuickFactory.h"
#include "Z_Exception.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// A digitizer factory that counts its joins of chains and lets a test
// change what its opens and its instrument making give.
class ProbeFactory : public QuickFactory<IS_InstrumentFactoryMvD1>
{
public:
    int32_t AutoDefineInstruments(int32_t* count) override
    {
        ++joins;
        return IS_InstrumentFactoryMvD1::AutoDefineInstruments(count);
    }
    int32_t NbrInstruments(int32_t* count) override
    {
        if (counting) {
            counting();
        }
        return IS_InstrumentFactoryMvD1::NbrInstruments(count);
    }
    int32_t OpenInstrument(const char* resource, bool identityQuery, bool reset, const char* options,
                           uint32_t* handle) override
    {
        const int32_t status = QuickFactory<IS_InstrumentFactoryMvD1>::OpenInstrument(resource, identityQuery,
                                                                                      reset, options, handle);
        const bool refused = failedResource.isEmpty() || failedResource == QLatin1String(resource);
        if (opened) {
            opened();
        }
        return openStatus != 0 && refused ? openStatus : status;
    }
    std::unique_ptr<IS_InstrumentBase> CreateInstrument(std::unique_ptr<IS_IdentityBase> identity) override
    {
        if (make) {
            return make(std::move(identity));
        }
        return IS_InstrumentFactoryMvD1::CreateInstrument(std::move(identity));
    }

    int joins = 0;
    int32_t openStatus = 0;
    // When set, only the open of this resource gets the open status.
    QString failedResource;
    std::function<std::unique_ptr<IS_InstrumentBase>(std::unique_ptr<IS_IdentityBase>)> make;
    // Runs once the driver answered an open.
    std::function<void()> opened;
    // Runs before the driver counts its instruments.
    std::function<void()> counting;
};

IS_InstrumentDefinition Definition(const char* model, int32_t modules = 1, const QStringList& options = {})
{
    return IS_InstrumentDefinition(QString::fromLatin1(model), options, modules);
}

// The count of modules the driver holds.
ViInt32 DriverModules()
{
    ViInt32 count = 0;
    Morvn_getNbrInstruments(&count);
    return count;
}

// The models of the server's instruments, in the order of their ids.
QStringList ServerModels()
{
    const IS_InstrumentServer* server = IS_InstrumentServer::instance();
    QStringList found;
    for (int32_t id = 0; id < server->NbrInstruments(IS_Definitions::AllClasses); ++id) {
        found.append(QString::fromLatin1(server->InstrumentAt(id)->Identity().Model().Data()));
    }
    return found;
}

bool IsOpen(uint32_t handle)
{
    ViInt32 channels = 0;
    return Morvn_getNbrChannels(handle, &channels) == 0;
}

} // namespace

class IS_InstrumentFactoryMvTest : public MvInstrumentFixture
{
protected:
    // The driver's first search of a process answers that the kernel module
    // is missing, as the server's physical pass sees it.
    void SetUp() override
    {
        MvInstrumentFixture::SetUp();
        ViInt32 count = 0;
        Morvn_getNbrInstruments(&count);
    }

    // Two adds of the model to the server: each lists nothing and leaves no
    // module open in the driver; a refused one keeps the refusal's line.
    static void ExpectAddsKeepNoModule(const char* model, bool refused)
    {
        IS_InstrumentServer* server = IS_InstrumentServer::instance();
        for (int add = 0; add < 2; ++add) {
            TakeLines();
            server->slot_AddSimulatedInstrument(Definition(model));
            EXPECT_EQ(refused, !Messages(TakeLines(), QStringLiteral("ERROR")).isEmpty()) << add;
            EXPECT_EQ(0, server->NbrInstruments(IS_Definitions::AllClasses)) << add;
            EXPECT_EQ(0, DriverModules()) << add;
        }
    }
};

TEST_F(IS_InstrumentFactoryMvTest, ThreeDigitizersOfOneModelAreNamedInDetectionOrderAndReported)
{
    ProbeFactory factory;
    uint32_t handle = 0;
    for (int copy = 0; copy < 3; ++copy) {
        ASSERT_LE(0, factory.CreateSimulatedModule(Definition("KX823"), &handle));
    }
    EXPECT_EQ(0, factory.Detect(list));
    ASSERT_EQ(3, list.Size());
    for (int32_t id = 0; id < 3; ++id) {
        EXPECT_NE(nullptr, dynamic_cast<IS_InstrumentMvD1*>(list.At(id)));
    }
    EXPECT_EQ(Z_String("KX823"), list.At(0)->Identity().Name());
    EXPECT_EQ(Z_String("KX823_1"), list.At(1)->Identity().Name());
    EXPECT_EQ(Z_String("KX823_2"), list.At(2)->Identity().Name());
    const QStringList opens = factory.opens.mid(3);
    EXPECT_EQ((QStringList{"PCI::INSTR0|DMA=1,cal=0", "PCI::INSTR1|DMA=1,cal=0", "PCI::INSTR2|DMA=1,cal=0"}),
              opens);
    const IS_IdentityBase& first = list.At(0)->Identity();
    const QStringList reports = Messages(TakeLines(), QStringLiteral("Instrument[0]"));
    ASSERT_EQ(1, reports.size());
    EXPECT_EQ(
        QStringLiteral("Instrument[0] model: KX823, s/n: %1, options: None, firmware (EEPROM/CPLD): %2/%3")
            .arg(first.SerialNumber())
            .arg(first.Eeprom())
            .arg(first.CpldVersion()),
        reports[0]);
    EXPECT_EQ(1, factory.joins);

    // A second detection makes nothing new and says why in the log.
    QStringList logged;
    QObject::connect(factory.Emitter(), &MV_StatusEmitter::sig_log,
                     [&logged](const QString& line) { logged.append(line); });
    EXPECT_EQ(0, factory.Detect(list));
    EXPECT_EQ(3, list.Size());
    ASSERT_EQ(3, logged.size());
    EXPECT_TRUE(logged[1].startsWith(QLatin1Char('L')));
    EXPECT_TRUE(logged[1].contains(
        QStringLiteral("An instrument with handle %1 already registered. Skipped creation of PCI::INSTR1.")
            .arg(list.At(1)->Handle())))
        << logged[1].toStdString();
}

TEST_F(IS_InstrumentFactoryMvTest, TheOptionsChooseDmaAndWhetherChainsAreJoined)
{
    StoreOption(QStringLiteral("StartUp/EnableDMA"), 0);
    StoreOption(QStringLiteral("StartUp/EnableZKBus"), 0);
    ProbeFactory factory;
    uint32_t handle = 0;
    factory.CreateSimulatedModule(Definition("KX823"), &handle);
    EXPECT_EQ(0, factory.Detect(list));
    EXPECT_EQ(1, list.Size());
    EXPECT_EQ(0, factory.joins);
    EXPECT_EQ(QStringLiteral("PCI::INSTR0|DMA=0,cal=0"), factory.opens.last());
}

TEST_F(IS_InstrumentFactoryMvTest, AChainIsDeclaredModuleByModuleAndJoinedByTheNextDetection)
{
    ProbeFactory factory;
    uint32_t handle = 0;
    EXPECT_LE(0, factory.CreateSimulatedModule(Definition("KX823", 3, {"A=1", "B=2"}), &handle));
    EXPECT_EQ(QStringList(3, QStringLiteral("PCI::KX823::PHYSICALONLY|simulate=1,cal=0")), factory.opens);
    factory.Detect(list);
    ASSERT_EQ(1, list.Size());
    EXPECT_EQ(3, list.At(0)->Identity().NbrModules());
    EXPECT_EQ(2, list.At(0)->NbrSlaveModules());
}

// The modules of a chain are opened one by one: once the driver refuses one
// (a model it does not know, no room for one more module) it refuses every
// later one, and a count from a host's definition, far beyond what the driver
// holds, would keep the open going without end.
TEST_F(IS_InstrumentFactoryMvTest, AChainStopsAtTheFirstModuleTheDriverRefuses)
{
    ProbeFactory factory;
    uint32_t handle = 0;
    EXPECT_EQ(MORVANE_ERROR_INIT_STRING_INVALID,
              factory.CreateSimulatedModule(Definition("NOSUCHMODEL", 1000), &handle));
    ASSERT_EQ(1, factory.opens.size());
    EXPECT_EQ(QStringLiteral("PCI::NOSUCHMODEL::PHYSICALONLY|simulate=1,cal=0"), factory.opens.front());
    factory.Detect(list);
    EXPECT_EQ(0, list.Size());
}

// The driver's simulation options stay in force until they are set again:
// each definition's module is made with its own options only, so the options
// of one definition neither reach a later module, its identity and its
// warnings, nor the chain rules of a later single module.
TEST_F(IS_InstrumentFactoryMvTest, EachSimulatedModuleIsMadeWithItsOwnOptionsOnly)
{
    ProbeFactory factory;
    uint32_t handle = 0;
    factory.CreateSimulatedModule(Definition("R3659E663", 1, {"M256M PeakTDC Avg"}), &handle);
    EXPECT_EQ(0, factory.CreateSimulatedModule(Definition("KX858"), &handle));
    factory.CreateSimulatedModule(Definition("KX823", 2), &handle);
    EXPECT_EQ(0, factory.CreateSimulatedModule(Definition("KX823"), &handle));
    factory.Detect(list);
    ASSERT_EQ(4, list.Size());
    const auto byModel = [&](const char* model) -> const IS_InstrumentBase* {
        for (int32_t id = 0; id < list.Size(); ++id) {
            if (list.At(id)->Identity().Model() == Z_String(model)) {
                return list.At(id);
            }
        }
        return nullptr;
    };
    ASSERT_NE(nullptr, byModel("R3659E663"));
    ASSERT_NE(nullptr, byModel("KX858"));
    ASSERT_NE(nullptr, byModel("KX823 x2"));
    ASSERT_NE(nullptr, byModel("KX823"));
    EXPECT_EQ(QStringLiteral("M256M, PeakTDC, Avg"), byModel("R3659E663")->Identity().OptionsText());
    EXPECT_EQ(QString(), byModel("KX858")->Identity().OptionsText());
    // A single module off the synchronisation bus keeps a slot of its own.
    ViChar model[64] = {};
    ViInt32 serial = 0;
    ViInt32 bus = -1;
    ViInt32 slot = -1;
    ASSERT_EQ(VI_SUCCESS, Morvn_getInstrumentData(byModel("KX823")->Handle(), model, &serial, &bus, &slot));
    EXPECT_LE(0, slot);
    EXPECT_GT(32, slot);
}

// The open of a single module may end in an exception (its status report
// running out of memory): the options in force before go back all the same,
// or the chain declared earlier would be joined with the single's options.
TEST_F(IS_InstrumentFactoryMvTest, ASingleModuleWhoseOpenThrowsPutsTheOptionsBefore)
{
    ProbeFactory factory;
    uint32_t handle = 0;
    ASSERT_LE(0, factory.CreateSimulatedModule(Definition("KX823", 2), &handle));
    factory.opened = [] { throw std::bad_alloc(); };
    EXPECT_THROW(factory.CreateSimulatedModule(Definition("KX858", 1, {"M256M"}), &handle), std::bad_alloc);
    factory.opened = nullptr;
    factory.Detect(list);
    QStringList models;
    for (int32_t id = 0; id < list.Size(); ++id) {
        models.append(QString::fromLatin1(list.At(id)->Identity().Model().Data()));
    }
    models.sort();
    EXPECT_EQ((QStringList{QStringLiteral("KX823 x2"), QStringLiteral("KX858")}), models);
}

TEST_F(IS_InstrumentFactoryMvTest, EachFactoryTakesOnlyItsDeviceType)
{
    IS_InstrumentFactoryMvT3 tdcFactory;
    QuickFactory<IS_InstrumentFactoryMvD1> digitizerFactory;
    uint32_t handle = 0;
    ASSERT_LE(0,
              QuickFactory<IS_InstrumentFactoryMvT3>().CreateSimulatedModule(Definition("JR596"), &handle));
    digitizerFactory.Detect(list);
    EXPECT_EQ(0, list.Size());
    tdcFactory.Detect(list);
    ASSERT_EQ(1, list.Size());
    EXPECT_EQ(IS_Definitions::T3Class, list.At(0)->Identity().Class());
    EXPECT_EQ(handle, list.At(0)->Handle());
}

TEST_F(IS_InstrumentFactoryMvTest, AFailedOpenIsReportedAndItsLiveHandleClosedUnlessTheListHoldsIt)
{
    ProbeFactory factory;
    uint32_t handle = 0;
    factory.CreateSimulatedModule(Definition("KX823"), &handle);
    factory.openStatus = MORVANE_ERROR_INVALID_HANDLE;
    factory.Detect(list);
    EXPECT_EQ(0, list.Size());
    EXPECT_EQ(QStringList{QStringLiteral("InitWithOptions for PCI::INSTR0 failed: Invalid Handle")},
              Messages(TakeLines(), QStringLiteral("InitWithOptions")));
    EXPECT_FALSE(IsOpen(handle));

    factory.CreateSimulatedModule(Definition("KX823"), &handle);
    factory.openStatus = 0;
    factory.Detect(list);
    ASSERT_EQ(1, list.Size());
    factory.openStatus = MORVANE_ERROR_INVALID_HANDLE;
    factory.Detect(list);
    EXPECT_TRUE(IsOpen(list.At(0)->Handle()));
}

// The driver answers that an instrument is in use, with its handle, when
// another thread of the program is inside it: that handle is the program's
// own, which the detection's open neither made nor initialised again. The
// detection closed it once it ended, so the program's instrument went when
// its call was over.
TEST_F(IS_InstrumentFactoryMvTest, AnInstrumentFoundInUseStaysOpenForItsUser)
{
    ProbeFactory factory;
    uint32_t handle = 0;
    ASSERT_LE(0, factory.CreateSimulatedModule(Definition("KX823"), &handle));
    factory.openStatus = MORVANE_ERROR_INSTRUMENT_IN_USE;
    factory.Detect(list);
    EXPECT_EQ(0, list.Size());
    EXPECT_EQ(QStringList{QStringLiteral("InitWithOptions for PCI::INSTR0 failed: %1")
                              .arg(factory.StatusText(0, MORVANE_ERROR_INSTRUMENT_IN_USE))},
              Messages(TakeLines(), QStringLiteral("InitWithOptions")));
    EXPECT_TRUE(IsOpen(handle));
    EXPECT_EQ(VI_SUCCESS, Morvn_close(handle));
}

// The resources name the driver's instruments by their place: a failed open
// closed at once would move every later instrument one place down, so that
// the next index skipped one and the last named none.
TEST_F(IS_InstrumentFactoryMvTest, AFailedOpenLeavesTheLaterInstrumentsDetected)
{
    struct Case
    {
        const char* failed;
        int32_t refusedModule;
    };
    for (const Case& item : {Case{"PCI::INSTR0", 0}, Case{"PCI::INSTR1", 1}}) {
        ProbeFactory factory;
        std::array<uint32_t, 3> handles = {};
        for (uint32_t& handle : handles) {
            ASSERT_LE(0, factory.CreateSimulatedModule(Definition("KX823"), &handle));
        }
        factory.openStatus = MORVANE_ERROR_INVALID_HANDLE;
        factory.failedResource = QString::fromLatin1(item.failed);
        factory.Detect(list);
        EXPECT_EQ(
            QStringList{QStringLiteral("InitWithOptions for %1 failed: Invalid Handle").arg(item.failed)},
            Messages(TakeLines(), QStringLiteral("InitWithOptions")))
            << item.failed;
        QList<uint32_t> detected;
        for (int32_t id = 0; id < list.Size(); ++id) {
            detected.append(list.At(id)->Handle());
        }
        QList<uint32_t> expected;
        for (int32_t module = 0; module < 3; ++module) {
            if (module != item.refusedModule) {
                expected.append(handles[static_cast<size_t>(module)]);
            }
        }
        EXPECT_EQ(expected, detected) << item.failed;
        EXPECT_FALSE(IsOpen(handles[static_cast<size_t>(item.refusedModule)])) << item.failed;
        list.TakeAll();
        ASSERT_EQ(VI_SUCCESS, Morvn_closeAll());
        // The next manager searches again, as the first of the process did.
        ViInt32 count = 0;
        Morvn_getNbrInstruments(&count);
    }
}

TEST_F(IS_InstrumentFactoryMvTest, AnInstrumentThatCannotBeMadeIsReportedAndSkipped)
{
    ProbeFactory factory;
    uint32_t handle = 0;
    factory.CreateSimulatedModule(Definition("KX823"), &handle);
    factory.make = [](std::unique_ptr<IS_IdentityBase>) -> std::unique_ptr<IS_InstrumentBase> {
        throw Z_Exception("Unknown Instrument class", 0x800A2103u, __FILE__, __LINE__);
    };
    factory.Detect(list);
    EXPECT_EQ(0, list.Size());
    EXPECT_EQ(QStringList{QStringLiteral("InitWithOptions for PCI::INSTR0 failed")},
              Messages(TakeLines(), QStringLiteral("InitWithOptions")));
    factory.make = [](std::unique_ptr<IS_IdentityBase>) { return std::unique_ptr<IS_InstrumentBase>(); };
    factory.Detect(list);
    EXPECT_EQ(0, list.Size());
}

// A detection cut short by memory running out once it opened an
// instrument, before an instrument owns the handle (the identity read from
// it, the instrument's own allocation), closes the handle: left open, the
// instrument stayed defined with nothing to close it, and the next
// detection found it as one more instrument.
TEST_F(IS_InstrumentFactoryMvTest, ADetectionOutOfMemoryBeforeTheInstrumentOwnsItsHandleClosesIt)
{
    ProbeFactory factory;
    factory.make = [](std::unique_ptr<IS_IdentityBase>) -> std::unique_ptr<IS_InstrumentBase> {
        throw std::bad_alloc();
    };
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        uint32_t handle = 0;
        ASSERT_EQ(0, factory.CreateSimulatedModule(Definition("KX823"), &handle));
        // Counted from the open on, the driver's own allocations left out:
        // its search before the open, and its calls after, are not the
        // server's.
        factory.opened = [number] {
            failing_allocations::failed = false;
            failing_allocations::failsAlone = true;
            failing_allocations::uncountedObject = "libMvDrv4.so";
            failing_allocations::allocationsUntilFailure = number;
        };
        factory.Detect(list);
        failing_allocations::allocationsUntilFailure = 0;
        failing_allocations::uncountedObject = nullptr;
        factory.opened = nullptr;
        const bool reached = failing_allocations::failed;
        EXPECT_EQ(0, list.Size());
        ViInt32 defined = -1;
        Morvn_getNbrInstruments(&defined);
        ASSERT_EQ(0, defined) << "the handle of the instrument not made stayed open";
        if (!reached) {
            break;
        }
    }
    factory.make = nullptr;
    uint32_t handle = 0;
    ASSERT_EQ(0, factory.CreateSimulatedModule(Definition("KX823"), &handle));
    factory.Detect(list);
    EXPECT_EQ(1, list.Size());
}

// Memory running out once the instrument is made, as it is listed and named:
// an instrument is listed only with its name, and the failure is reported
// only for one that is not listed.
TEST_F(IS_InstrumentFactoryMvTest, AnInstrumentMadeShortOfMemoryIsListedOnlyNamedAndReportedOnlyWhenNot)
{
    ProbeFactory factory;
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        uint32_t handle = 0;
        ASSERT_EQ(0, factory.CreateSimulatedModule(Definition("KX823"), &handle));
        factory.make = [number](std::unique_ptr<IS_IdentityBase> identity) {
            auto instrument = IS_InstrumentFactoryMvD1().CreateInstrument(std::move(identity));
            failing_allocations::failed = false;
            failing_allocations::failsAlone = true;
            failing_allocations::uncountedObject = "libMvDrv4.so";
            failing_allocations::allocationsUntilFailure = number;
            return instrument;
        };
        TakeLines();
        factory.Detect(list);
        failing_allocations::allocationsUntilFailure = 0;
        failing_allocations::uncountedObject = nullptr;
        const bool reached = failing_allocations::failed;
        const bool reported = !Messages(TakeLines(), QStringLiteral("InitWithOptions")).isEmpty();
        ASSERT_GE(1, list.Size());
        if (list.Size() == 1) {
            EXPECT_STREQ("KX823", list.At(0)->Identity().Name().Data());
        }
        EXPECT_EQ(list.Size() == 0, reported);
        list.TakeAll();
        ASSERT_EQ(VI_SUCCESS, Morvn_closeAll());
        ViInt32 count = 0;
        Morvn_getNbrInstruments(&count);
        if (!reached) {
            break;
        }
    }
}

TEST_F(IS_InstrumentFactoryMvTest, DriverMessagesLoseTheirSeverityAndModelListsComeByDeviceType)
{
    IS_InstrumentFactoryMvD1 digitizers;
    EXPECT_EQ(QStringLiteral("Invalid Handle"), digitizers.StatusText(0, MORVANE_ERROR_INVALID_HANDLE));
    EXPECT_FALSE(digitizers.StatusText(0, MORVANE_WARN_SETUP_ADAPTED).startsWith(QStringLiteral("WARNING")));
    std::array<char, 4096> models = {};
    EXPECT_EQ(0, digitizers.ModelList(models.data(), static_cast<int32_t>(models.size())));
    EXPECT_TRUE(QString::fromLatin1(models.data()).contains(QStringLiteral("KX823")));
    EXPECT_EQ(static_cast<int32_t>(0xBFFC0003u), digitizers.ModelList(models.data(), 0));
    IS_InstrumentFactoryMvT3 converters;
    EXPECT_EQ(0, converters.ModelList(models.data(), static_cast<int32_t>(models.size())));
    EXPECT_TRUE(QString::fromLatin1(models.data()).contains(QStringLiteral("JR596")));
}

// The driver's message of a failed file operation names the file, a bit
// file deep in a folder tree among them: the message comes whole, however
// long the path, and names a folder beyond ASCII as it is spelled.
TEST_F(IS_InstrumentFactoryMvTest, ALongDriverMessageComesWhole)
{
    IS_InstrumentBase* kx823 = Open("KX823");
    ASSERT_NE(nullptr, kx823);
    IS_InstrumentFactoryMvD1 digitizers;
    for (const std::string& file :
         MissingFiles(PathOf(QStringLiteral("gone")).toStdString(),
                      {size_t{200}, size_t{400}, size_t{455}, size_t{456}, size_t{600}, size_t{4000}})) {
        SCOPED_TRACE(file.size());
        const ViStatus status = Morvn_calLoad(kx823->Handle(), file.c_str(), 2);
        ASSERT_EQ(MORVANE_ERROR_FILE_NOT_FOUND, status);
        const QString message = WholeDriverMessage(status);
        ASSERT_TRUE(message.startsWith(QStringLiteral("ERROR: ")));
        ASSERT_TRUE(message.endsWith(QString::fromStdString(file) + "' (No such file or directory)"))
            << message.toStdString();
        EXPECT_EQ(message.mid(7), digitizers.StatusText(0, status));
    }
}

TEST_F(IS_InstrumentFactoryMvTest, TheFactoriesEnterClassesOneThreeAndFourInTheServersTable)
{
    IS_InstrumentFactoryMvBase::RegisterFactories();
    struct Case
    {
        int instrumentClass;
        const char* name;
    };
    for (const Case& item : {Case{1, "Morvane Digitizer/Averager factory"},
                             Case{3, "Morvane Time Counter factory"}, Case{4, "Morvane Generator factory"}}) {
        const auto factory = IS_ServerHooks::MakeFactory(item.instrumentClass);
        ASSERT_TRUE(factory) << item.instrumentClass;
        EXPECT_EQ(item.instrumentClass, factory->InstrumentClass());
        EXPECT_EQ(QString::fromLatin1(item.name), factory->Emitter()->objectName());
    }
    EXPECT_FALSE(IS_ServerHooks::MakeFactory(5));
}

// The driver's automatic definition takes every multi-module instrument down
// and defines it again under a handle of its own: a later detection (a
// simulated instrument added) must leave the chains the list holds alone,
// or their instruments keep a handle that names nothing and the chains come
// in once more.
TEST_F(IS_InstrumentFactoryMvTest, ALaterDetectionKeepsTheChainsTheListHolds)
{
    ProbeFactory factory;
    uint32_t handle = 0;
    ASSERT_LE(0, factory.CreateSimulatedModule(Definition("KX823", 2), &handle));
    factory.Detect(list);
    ASSERT_EQ(1, list.Size());
    ASSERT_EQ(2, list.At(0)->Identity().NbrModules());
    const uint32_t chain = list.At(0)->Handle();
    ASSERT_TRUE(IsOpen(chain));

    ASSERT_LE(0, factory.CreateSimulatedModule(Definition("KX823"), &handle));
    EXPECT_EQ(0, factory.Detect(list));
    EXPECT_TRUE(IsOpen(chain)) << "the chain's instrument lost its handle";
    ASSERT_EQ(2, list.Size()) << "the chain came in a second time";
    EXPECT_EQ(chain, list.At(0)->Handle());
    EXPECT_EQ(handle, list.At(1)->Handle());
    EXPECT_EQ(1, list.At(1)->Identity().NbrModules());
    // The handle still names the two modules joined.
    ViInt32 chainChannels = 0;
    ViInt32 singleChannels = 0;
    EXPECT_EQ(VI_SUCCESS, Morvn_getNbrChannels(chain, &chainChannels));
    EXPECT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &singleChannels));
    EXPECT_EQ(2 * singleChannels, chainChannels);
}

// The first instrument of a process deleted while memory has run out: its
// single-shot machine takes the lock of the single shots' files for the
// first time there, and the deletion goes on. In a process of its own, where
// no machine took the lock yet.
TEST_F(IS_InstrumentFactoryMvTest, TheFirstInstrumentDeletedWhileMemoryRunsOutGoesWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    const auto scenario = [this] {
        ASSERT_NE(nullptr, Open("KX823"));
        std::vector<std::unique_ptr<IS_InstrumentBase>> taken = list.TakeAll();
        const failing_allocations::FailingAllocations failing(1, true);
        taken.clear();
        std::_Exit(failing_allocations::failed ? 0 : 1);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

// An instrument deleted while memory stays out from one of its allocations
// on: a driver close that finds none is owed, its report is given up, and
// the deletion goes on whichever allocation is the first to fail. In a
// process of its own, as a deletion that let an exception out would end it.
TEST_F(IS_InstrumentFactoryMvTest, AnInstrumentDeletedWhileMemoryStaysOutGoesWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    const auto scenario = [this] {
        for (long number = 1;; ++number) {
            if (Open("KX823") == nullptr) {
                std::_Exit(2);
            }
            std::vector<std::unique_ptr<IS_InstrumentBase>> taken = list.TakeAll();
            {
                const failing_allocations::FailingAllocations failing(number);
                taken.clear();
            }
            if (!failing_allocations::failed) {
                break;
            }
            IS_DriverClosesOwed::CloseAgain();
            ViInt32 driverModules = 0;
            Morvn_getNbrInstruments(&driverModules);
            if (driverModules != 0) {
                std::_Exit(3);
            }
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

// The server's instruments go while memory runs short, as a start clears
// them: a driver close that finds no memory leaves its module open, and the
// next detection would list that module beside the one declared again.
// Whichever allocation fails, the next start lists each instrument once and
// the driver holds no module more.
TEST_F(IS_InstrumentFactoryMvTest, AnInstrumentWhoseCloseRanOutOfMemoryIsNotListedTwiceByTheNextStart)
{
    InstallQuickFactories();
    ASSERT_TRUE(
        WriteSimulationFile("[IS_Simulation=[n=3][instr1=\"KX823\"][instr2=\"KX823\"][instr3=\"JR596\"]]"));
    StoreOption(QStringLiteral("StartUp/SimulationMode"), 1);
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    const auto names = [server] {
        QStringList found;
        for (int32_t id = 0; id < server->NbrInstruments(IS_Definitions::AllClasses); ++id) {
            found.append(QString::fromLatin1(server->InstrumentAt(id)->Identity().Name().Data()));
        }
        return found;
    };
    const QStringList expected{QStringLiteral("KX823"), QStringLiteral("KX823_1"), QStringLiteral("JR596")};
    server->Start(false);
    ASSERT_EQ(expected, names());
    ASSERT_EQ(3, DriverModules());
    const long failures =
        failing_allocations::EachAllocationFailing([server] { server->ClearInstruments(); },
                                                   [&](long number) {
                                                       server->Start(false);
                                                       EXPECT_EQ(expected, names()) << number;
                                                       EXPECT_EQ(3, DriverModules()) << number;
                                                   });
    EXPECT_LT(0, failures);
}

// A host adds a simulated instrument from its event loop, where an exception
// let out ends the program. Memory running out once the driver opened the
// module (its status report, the instrument's making) lets none out, and the
// next add lists the module left open beside its own, each once.
TEST_F(IS_InstrumentFactoryMvTest, AnAddShortOfMemoryLetsNoExceptionOutAndTheNextAddListsItsModule)
{
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    for (const bool inTheOpen : {true, false}) {
        SCOPED_TRACE(inTheOpen ? "in the open" : "in the detection");
        IS_ServerHooks::SetFactoryMaker(IS_Definitions::D1Class, [inTheOpen] {
            auto factory = std::make_unique<ProbeFactory>();
            factory->opened = [inTheOpen] {
                if (inTheOpen) {
                    throw std::bad_alloc();
                }
            };
            factory->counting = [inTheOpen] {
                if (!inTheOpen) {
                    throw std::bad_alloc();
                }
            };
            return factory;
        });
        TakeLines();
        EXPECT_NO_THROW(server->slot_AddSimulatedInstrument(Definition("KX823")));
        EXPECT_EQ(0, server->NbrInstruments(IS_Definitions::AllClasses));
        EXPECT_TRUE(Messages(TakeLines(), QStringLiteral("\tInstrument Server"))
                        .contains(QStringLiteral("Unable to add the simulated instrument KX823")));
        InstallQuickFactories();
        server->slot_AddSimulatedInstrument(Definition("KX823"));
        EXPECT_EQ(2, server->NbrInstruments(IS_Definitions::AllClasses));
        EXPECT_EQ(2, DriverModules());
        server->ClearInstruments();
        ASSERT_EQ(VI_SUCCESS, Morvn_closeAll());
        // The next manager searches again, as the first of the process did.
        DriverModules();
    }
}

// The driver refuses a simulated module whose initialisation failed short
// of a critical error (a generator whose bit file is missing) and still
// keeps it open under the handle it wrote. Each refused add held one more
// module until the driver's room for modules was gone and it refused every
// add; a refused module that works (the refusal told of the first search of
// physical modules, not of it) is listed, as the next add would have done.
TEST_F(IS_InstrumentFactoryMvTest, ARefusedAddKeepsOnlyAModuleThatWorks)
{
    IS_ServerHooks::SetFactoryMaker(
        IS_Definitions::G4Class, [] { return std::make_unique<QuickFactory<IS_InstrumentFactoryMvG4>>(); });
    InstallQuickFactories();
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    for (int add = 0; add < 3; ++add) {
        server->slot_AddSimulatedInstrument(Definition("ZNT8966"));
        EXPECT_EQ(0, server->NbrInstruments(IS_Definitions::AllClasses)) << add;
        EXPECT_EQ(0, DriverModules()) << add;
    }
    // The next manager searches again, as the first of the process did.
    ASSERT_EQ(VI_SUCCESS, Morvn_closeAll());
    TakeLines();
    server->slot_AddSimulatedInstrument(Definition("KX823"));
    ASSERT_EQ(QStringList{QStringLiteral("Morvn_InitWithOptions ERROR: No Access")},
              Messages(TakeLines(), QStringLiteral("ERROR")));
    ASSERT_EQ(1, server->NbrInstruments(IS_Definitions::AllClasses));
    EXPECT_TRUE(IsOpen(server->InstrumentAt(0)->Handle()));
    EXPECT_EQ(1, DriverModules());
}

// The generator QNT9066 is named as digitizers are: its add goes to the
// digitizers' factory, whose detection passes a generator by. Refused, it is
// judged by the detection of the generators instead, or each add would hold
// one more module as a refused generator named as generators are did.
TEST_F(IS_InstrumentFactoryMvTest, ARefusedAddOfAGeneratorNamedAsADigitizerKeepsNoModule)
{
    IS_ServerHooks::SetFactoryMaker(
        IS_Definitions::G4Class, [] { return std::make_unique<QuickFactory<IS_InstrumentFactoryMvG4>>(); });
    InstallQuickFactories();
    ExpectAddsKeepNoModule("QNT9066", true);
}

// A digitizer that is a generator as well (the XNT9966, the NF866) is of a
// device type that no factory of the server takes: whether the driver
// refused it or opened it, its add lists nothing, keeps the refusal's line
// and leaves no module open, where each add held one more for good.
TEST_F(IS_InstrumentFactoryMvTest, AnAddOfAModelNoFactoryTakesKeepsNoModule)
{
    IS_ServerHooks::SetFactoryMaker(
        IS_Definitions::G4Class, [] { return std::make_unique<QuickFactory<IS_InstrumentFactoryMvG4>>(); });
    InstallQuickFactories();
    struct Case
    {
        const char* model;
        bool withFirmware;
    };
    for (const Case& added : {Case{"NF866", false}, Case{"XNT9966", false}, Case{"XNT9966", true}}) {
        SCOPED_TRACE(std::string(added.model) + (added.withFirmware ? " opened" : " refused"));
        if (added.withFirmware) {
            ASSERT_NO_FATAL_FAILURE(WriteFirmware(added.model));
        }
        ExpectAddsKeepNoModule(added.model, !added.withFirmware);
    }
}

// A simulation file may name a module that no factory of the start lists:
// a generator named as digitizers are (QNT9066), which the digitizers'
// detection passes by while the generators' takes no part in the start, or
// a model of a device type no factory takes. Each start declared it once
// more and held it, and the next generator added brought every one of them
// in as generators of their own. Opened or refused, it is closed.
TEST_F(IS_InstrumentFactoryMvTest, AStartHoldsNoModuleOfTheSimulationFileItDoesNotList)
{
    IS_ServerHooks::SetFactoryMaker(
        IS_Definitions::G4Class, [] { return std::make_unique<QuickFactory<IS_InstrumentFactoryMvG4>>(); });
    InstallQuickFactories();
    for (const char* model : {"ZNT8966", "QNT9066", "XNT9966"}) {
        ASSERT_NO_FATAL_FAILURE(WriteFirmware(model));
    }
    StoreOption(QStringLiteral("StartUp/SimulationMode"), 1);
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    // The NF866's bit file is missing: the driver refuses it.
    for (const char* model : {"QNT9066", "XNT9966", "NF866"}) {
        SCOPED_TRACE(model);
        ASSERT_TRUE(WriteSimulationFile(QByteArray("[IS_Simulation=[n=2][instr1=\"KX823\"][instr2=\"") +
                                        model + "\"]]"));
        for (int start = 0; start < 3; ++start) {
            server->Start(start > 0);
            EXPECT_EQ(QStringList{QStringLiteral("KX823")}, ServerModels()) << start;
            EXPECT_EQ(1, DriverModules()) << start;
        }
        server->slot_AddSimulatedInstrument(Definition("ZNT8966"));
        EXPECT_EQ((QStringList{QStringLiteral("KX823"), QStringLiteral("ZNT8966")}), ServerModels());
        server->ClearInstruments();
        ASSERT_EQ(VI_SUCCESS, Morvn_closeAll());
        DriverModules();
    }
}

// The modules of a chain are declared to the driver on their own, without
// an instrument and so without a handle, until a detection joins them: of a
// device type that no factory of the server takes (the NF866, the XNT9966),
// no detection ever lists them, and each add or start held them for good
// until the driver's room for modules was gone. Neither holds any now, and
// a model that a factory takes still comes in beside them.
TEST_F(IS_InstrumentFactoryMvTest, AChainOfAModelNoFactoryTakesKeepsNoModule)
{
    InstallQuickFactories();
    StoreOption(QStringLiteral("StartUp/SimulationMode"), 1);
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    for (const char* model : {"NF866", "XNT9966"}) {
        SCOPED_TRACE(model);
        for (int add = 0; add < 2; ++add) {
            server->slot_AddSimulatedInstrument(Definition(model, 2));
            EXPECT_EQ(QStringList(), ServerModels()) << add;
            EXPECT_EQ(0, DriverModules()) << add;
        }
        ASSERT_TRUE(
            WriteSimulationFile(QByteArray("[IS_Simulation=[n=2][instr1=\"KX823\"][instr2=[model=\"") +
                                model + "\"][nbModules=2]]]"));
        for (int start = 0; start < 2; ++start) {
            server->Start(start > 0);
            EXPECT_EQ(QStringList{QStringLiteral("KX823")}, ServerModels()) << start;
            EXPECT_EQ(1, DriverModules()) << start;
        }
        server->slot_AddSimulatedInstrument(Definition("KX858"));
        EXPECT_EQ((QStringList{QStringLiteral("KX823"), QStringLiteral("KX858")}), ServerModels());
        EXPECT_EQ(2, DriverModules());
        server->ClearInstruments();
        ASSERT_EQ(VI_SUCCESS, Morvn_closeAll());
        DriverModules();
    }
}

// The generator QNT9066 is named as digitizers are: a chain of it goes to
// the digitizers' factory, in an add and in a start, whose detection passes
// a generator by, and the generators' factory takes no part in a start. Its
// modules, declared without a handle, were held by each add and start, and
// the next generator added brought every one of them in as a generator of
// its own. Whether the driver would open them or refuse them, no module is
// held now, the chains of digitizers beside it are still joined, and the
// next generator added comes in alone.
TEST_F(IS_InstrumentFactoryMvTest, AChainOfAGeneratorNamedAsADigitizerKeepsNoModule)
{
    IS_ServerHooks::SetFactoryMaker(
        IS_Definitions::G4Class, [] { return std::make_unique<QuickFactory<IS_InstrumentFactoryMvG4>>(); });
    InstallQuickFactories();
    StoreOption(QStringLiteral("StartUp/SimulationMode"), 1);
    ASSERT_TRUE(
        WriteSimulationFile("[IS_Simulation=[n=3][instr1=\"KX823\"][instr2=[model=\"QNT9066\"][nbModules=2]]"
                            "[instr3=[model=\"KX823\"][nbModules=2]]]"));
    const QStringList started{QStringLiteral("KX823 x2"), QStringLiteral("KX823")};
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    struct Case
    {
        bool withFirmware;
        QStringList generatorAdded;
    };
    // The bit files, once written, stay for the later cases.
    for (const Case& added : {Case{false, {}}, Case{true, {QStringLiteral("ZNT8966")}}}) {
        SCOPED_TRACE(added.withFirmware ? "opened" : "refused");
        if (added.withFirmware) {
            for (const char* model : {"QNT9066", "ZNT8966"}) {
                ASSERT_NO_FATAL_FAILURE(WriteFirmware(model));
            }
        }
        for (int add = 0; add < 2; ++add) {
            server->slot_AddSimulatedInstrument(Definition("QNT9066", 2));
            EXPECT_EQ(QStringList(), ServerModels()) << add;
            EXPECT_EQ(0, DriverModules()) << add;
        }
        for (int start = 0; start < 2; ++start) {
            server->Start(start > 0);
            EXPECT_EQ(started, ServerModels()) << start;
            EXPECT_EQ(2, DriverModules()) << start;
        }
        server->slot_AddSimulatedInstrument(Definition("ZNT8966"));
        EXPECT_EQ(started + added.generatorAdded, ServerModels());
        EXPECT_EQ(started.size() + added.generatorAdded.size(), DriverModules());
        server->ClearInstruments();
        ASSERT_EQ(VI_SUCCESS, Morvn_closeAll());
        DriverModules();
    }
}

// A handle whose close ran out of memory, and whose close again at the
// next detection did as well, is still open: that detection opens its
// module once more, the driver gives the same handle, and an instrument of
// the list owns it. A later detection leaves it to that instrument.
TEST_F(IS_InstrumentFactoryMvTest, AClosedAgainHandleAnInstrumentTookOverStaysOpenForIt)
{
    ProbeFactory factory;
    uint32_t handle = 0;
    ASSERT_EQ(0, factory.CreateSimulatedModule(Definition("KX823"), &handle));
    int32_t status = 0;
    {
        const failing_allocations::FailingAllocations failing(1);
        status = IS_DriverClosesOwed::Close(handle);
    }
    ASSERT_EQ(MORVANE_ERROR_OUT_OF_MEMORY, status);
    ASSERT_TRUE(IsOpen(handle));
    // Memory is still short for the close again, back once the driver is
    // asked for its instruments.
    factory.counting = [] { failing_allocations::allocationsUntilFailure = 0; };
    failing_allocations::failed = false;
    failing_allocations::failsAlone = false;
    failing_allocations::allocationsUntilFailure = 1;
    factory.Detect(list);
    failing_allocations::allocationsUntilFailure = 0;
    ASSERT_TRUE(failing_allocations::failed);
    factory.counting = nullptr;
    ASSERT_EQ(1, list.Size());
    ASSERT_EQ(handle, list.At(0)->Handle());

    factory.Detect(list);
    EXPECT_EQ(1, list.Size());
    EXPECT_TRUE(IsOpen(handle)) << "the handle the instrument owns was closed";
}
