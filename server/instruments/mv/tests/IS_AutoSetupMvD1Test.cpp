#include "DataRangeRequest.h"
#include "FailingAllocationsScope.h"
#include "IS_AutoSetupMvD1.h"
#include "IS_DataArrayRspConstructor.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentMvD1.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_MemoryManager.h"
#include "IS_StateMachineBase.h"
#include "IS_Status.h"
#include "IS_Waveform.h"
#include "MVP_TraceDataReply.h"
#include "MVP_TraceDataReplyBuilder.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceDataRequestBuilder.h"
#include "MachineWaits.h"
#include "MvDriverDouble.h"
#include "MvDrvD1Acquisition.h"
#include "MvInstrumentFixture.h"
#include "MvStatusCodes.h"
#include "WaveformRig.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr ViStatus ReadFailure = static_cast<ViStatus>(0xBFFA4A00u);
constexpr int64_t PatienceMs = 10000;

// Raw extremes a scripted read returns for a channel's n-th read (from 0).
using Signal = std::function<std::pair<int64_t, int64_t>(int32_t channel, int32_t read)>;

} // namespace

// The auto-setup on a simulated KX823 whose reads the driver double
// scripts: every read returns a ramp between the extremes the test gives.
class IS_AutoSetupMvD1Test : public MvInstrumentFixture
{
protected:
    void SetUp() override
    {
        MvInstrumentFixture::SetUp();
        MvDriverDouble::Reset();
        kx823 = dynamic_cast<IS_InstrumentMvD1*>(Open("KX823"));
        ASSERT_NE(nullptr, kx823);
        autoSetup = std::make_unique<IS_AutoSetupMvD1>(*kx823);
    }

    void TearDown() override
    {
        autoSetup.reset();
        MvDriverDouble::Reset();
        MvInstrumentFixture::TearDown();
    }

    void Script(Signal signal)
    {
        MvDriverDouble::Replace<decltype(MorvnD1_readData)>(
            "MorvnD1_readData", 0,
            [this, signal = std::move(signal)](ViSession, ViInt32 channel, MvReadParameters* parameters,
                                               ViAddr data, MvDataDescriptor* descriptor, ViAddr) {
                const auto [low, high] = signal(channel, reads[channel]++);
                const int32_t count = parameters->nbrSamplesPerSeg;
                const int32_t size = parameters->dataType == 0 ? 1 : (parameters->dataType == 1 ? 2 : 4);
                auto* bytes = static_cast<uint8_t*>(data);
                for (int32_t index = 0; index < count; ++index) {
                    const int64_t value = low + (high - low) * index / (count - 1);
                    const auto narrow8 = static_cast<int8_t>(value);
                    const auto narrow16 = static_cast<int16_t>(value);
                    const auto narrow32 = static_cast<int32_t>(value);
                    const void* source = size == 1 ? static_cast<const void*>(&narrow8)
                                                   : (size == 2 ? static_cast<const void*>(&narrow16)
                                                                : static_cast<const void*>(&narrow32));
                    std::memcpy(bytes + static_cast<ptrdiff_t>(index) * size, source,
                                static_cast<size_t>(size));
                }
                descriptor->nbrReturnedSamples = count;
                descriptor->indexFirstPoint = 0;
                return ViStatus{0};
            });
    }

    // Under the instrument's mutex, as the live machine's worker runs it.
    int32_t SetupChannel(int32_t channel)
    {
        const std::lock_guard lock(kx823->Mutex());
        return autoSetup->AutoSetupChannel(channel, 0, nullptr);
    }

    int32_t SetupAll()
    {
        const std::lock_guard lock(kx823->Mutex());
        return autoSetup->AutoSetupAll(0, nullptr);
    }

    // The instrument's settings; the setups' names count the reads and are
    // left out.
    QString Settings() const
    {
        return kx823->SettingsText().replace(QRegularExpression(QStringLiteral("Setup \\d+=")),
                                             QStringLiteral("Setup="));
    }

    // The instrument configured for short single-segment acquisitions and
    // running in auto mode.
    void StartAutoModeRun()
    {
        ASSERT_TRUE(kx823->ConfigureFromText(QStringLiteral("[samples=200][segments=1]"))
                        .startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(kx823->Run(3).startsWith(QStringLiteral("[info=")));
    }

    double Value(const char* name, int32_t channel)
    {
        return kx823->AttributeDouble(Z_String(name), channel);
    }

    // A one-slot waveform of the instrument's converter whose samples run
    // from low to high, its range status evaluated.
    std::unique_ptr<WaveformRig> WaveformFrom(int64_t low, int64_t high)
    {
        const int32_t bits = kx823->AttributeLong(Z_String("NBRADCBITS"), 0);
        auto rig = std::make_unique<WaveformRig>(bits <= 8 ? 1 : 2, 1, 2, bits, 1);
        if (bits <= 8) {
            rig->Set<int8_t>(0, 0, 0, static_cast<int8_t>(low));
            rig->Set<int8_t>(0, 0, 1, static_cast<int8_t>(high));
        } else {
            rig->Set<int16_t>(0, 0, 0, static_cast<int16_t>(low));
            rig->Set<int16_t>(0, 0, 1, static_cast<int16_t>(high));
        }
        rig->SetAcquisition(0, 1);
        rig->waveform.UpdateRangeStatus(0);
        return rig;
    }

    IS_InstrumentMvD1* kx823 = nullptr;
    std::unique_ptr<IS_AutoSetupMvD1> autoSetup;
    std::map<int32_t, int32_t> reads;
};

TEST_F(IS_AutoSetupMvD1Test, CodesFollowTheConverterAndOffsetsRoundToSixDigits)
{
    EXPECT_EQ(autoSetup->MaxCode() - autoSetup->MinCode(), autoSetup->Range());
    // The KX823's 8-bit converter reads as bytes.
    ASSERT_EQ(8, kx823->AttributeLong(Z_String("NBRADCBITS"), 0));
    EXPECT_EQ(0, autoSetup->SampleCode());
    EXPECT_EQ(127, autoSetup->MaxCode());
    EXPECT_EQ(-128, autoSetup->MinCode());
    // A 10-bit converter reads as 16-bit words, its bits left-aligned.
    auto* const kx858 = dynamic_cast<IS_InstrumentMvD1*>(Open("KX858"));
    ASSERT_NE(nullptr, kx858);
    const int32_t bits = kx858->AttributeLong(Z_String("NBRADCBITS"), 0);
    ASSERT_EQ(10, bits);
    const IS_AutoSetupMvD1 wide(*kx858);
    EXPECT_EQ(1, wide.SampleCode());
    EXPECT_EQ(32767 - ((1 << (16 - bits)) - 1), wide.MaxCode());
    EXPECT_EQ(((1 << (16 - bits)) - 1) - 32768, wide.MinCode());
    EXPECT_EQ(wide.MaxCode() - wide.MinCode(), wide.Range());
    struct Case
    {
        double value;
        double rounded;
    };
    for (const Case& item : {Case{0.0123456789, 0.012346}, Case{-1.23456789, -1.23457}, Case{0.0, 0.0},
                             Case{123456.789, 123457.0}, Case{1e-9, 0.0}}) {
        EXPECT_DOUBLE_EQ(item.rounded, IS_AutoSetupMvD1::RoundOffset(item.value)) << item.value;
    }
}

TEST_F(IS_AutoSetupMvD1Test, ModesOtherThanZeroChangeNothing)
{
    const QString before = Settings();
    EXPECT_EQ(0, autoSetup->AutoSetupChannel(1, 1, nullptr));
    EXPECT_EQ(0, autoSetup->AutoSetupAll(2, nullptr));
    EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_acquire"));
    EXPECT_EQ(before, Settings());
}

TEST_F(IS_AutoSetupMvD1Test, AnUnclippedSignalIsFittedThenDoneAfterTwoPasses)
{
    const int64_t quarter = autoSetup->Range() / 4;
    Script([quarter](int32_t, int32_t) { return std::make_pair(-quarter, quarter / 2); });
    EXPECT_EQ(0, SetupChannel(1));
    EXPECT_EQ(4, MvDriverDouble::Calls("MorvnD1_acquire"));
    const IS_AutoSetupMvD1::UChannelValues* record = autoSetup->Channel(1);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(1, record->adjusted);
    EXPECT_EQ(1, record->done);
    EXPECT_DOUBLE_EQ(static_cast<double>(quarter / 2 + quarter), record->span);
    // The full scale narrowed from the largest one to the signal's span.
    EXPECT_LT(Value("chFullScale", 1),
              kx823->Settings()->NextAllowedValue(kx823, 1, Z_String("chFullScale"), 50000));
}

TEST_F(IS_AutoSetupMvD1Test, AFlatSignalAtTheTopNeverConvergesAndTheTimebaseReturns)
{
    const double samples = Value("samples", 0);
    const double frequency = Value("samplingFreq", 0);
    const int64_t top = autoSetup->MaxCode();
    Script([top](int32_t, int32_t) { return std::make_pair(top, top); });
    EXPECT_EQ(IS_Status::AutoSetupChannelNotConverged, SetupChannel(2));
    EXPECT_EQ(2 * IS_AutoSetupMvD1::Passes, MvDriverDouble::Calls("MorvnD1_acquire"));
    EXPECT_EQ(0, autoSetup->Channel(2)->adjusted);
    EXPECT_DOUBLE_EQ(samples, Value("samples", 0));
    EXPECT_DOUBLE_EQ(frequency, Value("samplingFreq", 0));
}

TEST_F(IS_AutoSetupMvD1Test, ASignalClippedAtTheBottomOnlyMovesTheOffset)
{
    const int64_t bottom = autoSetup->MinCode();
    const int64_t range = autoSetup->Range();
    // Clipped in the first pass, then a narrow unclipped signal.
    Script([bottom, range](int32_t, int32_t read) {
        return read < 2 ? std::make_pair(bottom, bottom + range / 2) : std::make_pair(-range / 8, range / 8);
    });
    EXPECT_EQ(0, SetupChannel(1));
    // One clipped pass fits nothing, then two unclipped ones.
    EXPECT_EQ(6, MvDriverDouble::Calls("MorvnD1_acquire"));
    EXPECT_EQ(1, autoSetup->Channel(1)->done);
}

TEST_F(IS_AutoSetupMvD1Test, AFailingReadRestoresEverySettingUnderTheHeldMutex)
{
    const int64_t quarter = autoSetup->Range() / 4;
    Script([quarter](int32_t, int32_t) { return std::make_pair(-quarter, quarter); });
    for (const int32_t failing : {1, 2, 3, 4}) {
        SCOPED_TRACE(failing);
        const QString before = Settings();
        MvDriverDouble::Reset();
        reads.clear();
        Script([quarter](int32_t, int32_t) { return std::make_pair(-quarter, quarter); });
        MvDriverDouble::ReplaceStatus("MorvnD1_readData", failing, ReadFailure);
        EXPECT_EQ(IS_Status::AutoSetupReadFailed, SetupChannel(1));
        EXPECT_EQ(before, Settings());
    }
    MvDriverDouble::Reset();
    MvDriverDouble::ReplaceStatus("MorvnD1_waitForEndOfAcquisition", 0, ReadFailure);
    const QString before = Settings();
    EXPECT_EQ(IS_Status::AutoSetupAcquisitionFailed, SetupAll());
    EXPECT_EQ(before, Settings());
}

// An all-channel auto-setup after an auto-mode run whose second used channel
// spans too little of the range measures every channel; when that
// measurement fails, the instrument is left as the auto-setup found it,
// the first channel too, whose waveform alone would have fitted it.
TEST_F(IS_AutoSetupMvD1Test, AFailedMeasurementAfterTheWaveformsFellShortRestoresEveryChannel)
{
    const int64_t range = autoSetup->Range();
    for (int32_t channel = 1; channel <= 4; ++channel) {
        kx823->SetAttributeValueText(QStringLiteral("<ch%1>channelUse").arg(channel),
                                     channel <= 2 ? QStringLiteral("On") : QStringLiteral("Off"));
    }
    const auto wide = WaveformFrom(-range / 4, range / 8);
    const auto narrow = WaveformFrom(-range / 10, range / 10);
    ASSERT_GT(wide->waveform.RangeStatus(), IS_AutoSetupMvD1::UsableOccupancy);
    ASSERT_LE(narrow->waveform.RangeStatus(), IS_AutoSetupMvD1::UsableOccupancy);
    const std::vector<const IS_Waveform*> waveforms = {&wide->waveform, &narrow->waveform, nullptr, nullptr};
    struct Case
    {
        const char* function;
        int32_t status;
    };
    for (const Case& item :
         {Case{"MorvnD1_readData", IS_Status::AutoSetupReadFailed},
          Case{"MorvnD1_waitForEndOfAcquisition", IS_Status::AutoSetupAcquisitionFailed}}) {
        SCOPED_TRACE(item.function);
        MvDriverDouble::Reset();
        MvDriverDouble::ReplaceStatus(item.function, 0, ReadFailure);
        const QString before = Settings();
        const double fullScale = Value("chFullScale", 1);
        const double offset = Value("chOffset", 1);
        {
            const std::lock_guard lock(kx823->Mutex());
            EXPECT_EQ(item.status, autoSetup->AutoSetupAll(0, &waveforms));
        }
        EXPECT_LT(0, MvDriverDouble::Calls("MorvnD1_acquire"));
        EXPECT_DOUBLE_EQ(fullScale, Value("chFullScale", 1));
        EXPECT_DOUBLE_EQ(offset, Value("chOffset", 1));
        EXPECT_TRUE(before == Settings());
    }
}

// A measuring auto-setup that runs out of memory part way, before its first
// fit or after it, puts back every setting it found before the exception
// goes on to the worker, as a failed measurement does.
TEST_F(IS_AutoSetupMvD1Test, AMeasuringAutoSetupThatRunsOutOfMemoryRestoresEverySetting)
{
    const int64_t quarter = autoSetup->Range() / 4;
    struct Case
    {
        const char* name;
        std::function<int32_t()> setup;
    };
    const Case cases[] = {{"one channel", [this] { return SetupChannel(1); }},
                          {"all channels", [this] { return SetupAll(); }}};
    for (const Case& test : cases) {
        for (const int32_t failingRead : {0, 2}) {
            SCOPED_TRACE(std::string(test.name) + ", read " + std::to_string(failingRead));
            MvDriverDouble::Reset();
            reads.clear();
            Script([quarter, failingRead](int32_t, int32_t read) {
                if (read == failingRead) {
                    throw std::bad_alloc();
                }
                return std::make_pair(-quarter, quarter / 2);
            });
            const QString before = Settings();
            EXPECT_THROW(test.setup(), std::bad_alloc);
            EXPECT_EQ(before, Settings());
        }
    }
}

// A wait that times out is retried after a forced trigger. The forced
// acquisition ends as any other does: its wait may find the instrument
// already stopped, which is a finished acquisition, not a failure.
TEST_F(IS_AutoSetupMvD1Test, AnAcquisitionThatTimesOutIsForcedAndItsDataRead)
{
    struct Case
    {
        int32_t timedOutWait;
        const char* pass;
    };
    for (const Case& item : {Case{1, "fast"}, Case{2, "slow"}, Case{3, "second fast"}}) {
        SCOPED_TRACE(item.pass);
        MvDriverDouble::Reset();
        MvDriverDouble::ReplaceStatus("MorvnD1_waitForEndOfAcquisition", item.timedOutWait,
                                      MORVANE_ERROR_ACQ_TIMEOUT);
        const int32_t status = SetupChannel(1);
        EXPECT_NE(IS_Status::AutoSetupAcquisitionFailed, status);
        EXPECT_NE(IS_Status::AutoSetupReadFailed, status);
        // The timed-out acquisition's data were read with the others'.
        EXPECT_EQ(MvDriverDouble::Calls("MorvnD1_acquire"), MvDriverDouble::Calls("MorvnD1_readData"));
        EXPECT_EQ(MvDriverDouble::Calls("MorvnD1_acquire") + 1,
                  MvDriverDouble::Calls("MorvnD1_waitForEndOfAcquisition"));
    }
}

TEST_F(IS_AutoSetupMvD1Test, TheTriggerMovesToTheChannelWithAWideSignal)
{
    const int64_t range = autoSetup->Range();
    const int64_t bottom = autoSetup->MinCode();
    for (int32_t channel = 1; channel <= 4; ++channel) {
        kx823->SetAttributeValueText(QStringLiteral("<ch%1>channelUse").arg(channel), QStringLiteral("On"));
    }
    // Channel 3 is clipped in the first pass, then spans half the range;
    // the others carry a small signal.
    Script([range, bottom](int32_t channel, int32_t read) {
        if (channel != 3) {
            return std::make_pair(-range / 40, range / 40);
        }
        return read < 2 ? std::make_pair(bottom, bottom + range / 3) : std::make_pair(-range / 4, range / 4);
    });
    EXPECT_EQ(0, SetupAll());
    for (int32_t channel = 1; channel <= 4; ++channel) {
        if (kx823->ChannelExists(channel) && kx823->IsChannelUsed(channel)) {
            EXPECT_EQ(1, autoSetup->Channel(channel)->done) << channel;
        }
    }
    EXPECT_EQ(QStringLiteral("On"), kx823->ChannelAttributeValueText(Z_String("trSrcEnabled"), 3));
}

TEST_F(IS_AutoSetupMvD1Test, TheLiveMachineRestoresAFailedAutoSetupAndConfiguresAgain)
{
    const QString before = Settings();
    MvDriverDouble::ReplaceStatus("MorvnD1_readData", 0, ReadFailure);
    EXPECT_TRUE(kx823->AutoSetup(0, 1).startsWith(QStringLiteral("[info=")));
    // The worker's restore must leave the instrument's mutex free.
    QElapsedTimer timer;
    timer.start();
    while (MvDriverDouble::Calls("MorvnD1_readData") == 0 && timer.elapsed() < PatienceMs) {
        QThread::yieldCurrentThread();
    }
    std::unique_lock lock(kx823->Mutex(), std::defer_lock);
    while (!lock.try_lock() && timer.elapsed() < PatienceMs) {
        QThread::yieldCurrentThread();
    }
    ASSERT_TRUE(lock.owns_lock());
    lock.unlock();
    kx823->Stop();
    MvDriverDouble::Reset();
    EXPECT_TRUE(
        kx823->ConfigureFromText(QStringLiteral("[samples=400]")).startsWith(QStringLiteral("[info=")));
    EXPECT_NE(before, Settings());
}

// An auto-setup asked with memory out from any allocation on, which it
// cannot begin, leaves the auto-mode run it found going on: nothing is
// stopped for a request that failed.
TEST_F(IS_AutoSetupMvD1Test, AnAutoSetupThatRunsOutOfMemoryLeavesTheRunItFoundGoingOn)
{
    ASSERT_NO_FATAL_FAILURE(StartAutoModeRun());
    QElapsedTimer timer;
    timer.start();
    const auto acquires = [&] {
        const int32_t count = kx823->AcquisitionCount();
        while (kx823->AcquisitionCount() < count + 2 && timer.elapsed() < PatienceMs) {
            QThread::yieldCurrentThread();
        }
        return kx823->AcquisitionCount() >= count + 2;
    };
    ASSERT_TRUE(acquires());
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        bool thrown = false;
        {
            const failing_allocations::FailingAllocations failure(number);
            try {
                kx823->AutoSetup(0, 1);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        }
        if (!thrown) {
            break;
        }
        EXPECT_EQ(QStringLiteral("Auto Mode"), kx823->CommandName());
        EXPECT_TRUE(acquires());
    }
    kx823->Stop();
}

TEST_F(IS_AutoSetupMvD1Test, AnAutoModeRunWithoutAChannelsArrayMeasuresNothing)
{
    kx823->SetAttributeValueText(QStringLiteral("<ch1>channelUse"), QStringLiteral("On"));
    kx823->SetAttributeValueText(QStringLiteral("<ch2>channelUse"), QStringLiteral("Off"));
    ASSERT_TRUE(kx823->ConfigureFromText(QStringLiteral("[samples=200][segments=1]"))
                    .startsWith(QStringLiteral("[info=")));
    std::atomic<int32_t> setupReads{0};
    MvDriverDouble::Replace<decltype(MorvnD1_readData)>(
        "MorvnD1_readData", 0,
        [&setupReads](ViSession handle, ViInt32 channel, MvReadParameters* parameters, ViAddr data,
                      MvDataDescriptor* descriptor, ViAddr segments) {
            if (parameters->nbrSamplesPerSeg == IS_AutoSetupMvD1::FastSamples) {
                ++setupReads;
            }
            return MvDriverDouble::Driver<decltype(MorvnD1_readData)>("MorvnD1_readData")(
                handle, channel, parameters, data, descriptor, segments);
        });
    EXPECT_TRUE(kx823->Run(3).startsWith(QStringLiteral("[info=")));
    QElapsedTimer timer;
    timer.start();
    while (kx823->AcquisitionCount() < 2 && timer.elapsed() < PatienceMs) {
        QThread::yieldCurrentThread();
    }
    ASSERT_GE(kx823->AcquisitionCount(), 2);
    // Channel 2 has no array: the all-channel auto-setup stops at once and
    // the machine goes on in auto mode.
    EXPECT_TRUE(kx823->AutoSetup(0, 0).startsWith(QStringLiteral("[info=")));
    const int32_t count = kx823->AcquisitionCount();
    while (kx823->AcquisitionCount() < count + 2 && timer.elapsed() < PatienceMs) {
        QThread::yieldCurrentThread();
    }
    EXPECT_GE(kx823->AcquisitionCount(), count + 2);
    kx823->Stop();
    EXPECT_EQ(0, setupReads.load());
}

// A client asks for the traces of the last auto-mode run while the machine's
// worker fits the channel from them: the reply (on the server's thread)
// evaluates the range the auto-setup reads.
TEST_F(IS_AutoSetupMvD1Test, ATraceReplyWhileTheWorkerFitsTheChannelFromItsWaveform)
{
    ASSERT_NO_FATAL_FAILURE(StartAutoModeRun());
    QElapsedTimer timer;
    timer.start();
    while (kx823->AcquisitionCount() < 2 && timer.elapsed() < PatienceMs) {
        QThread::yieldCurrentThread();
    }
    ASSERT_GE(kx823->AcquisitionCount(), 2);
    const auto waveform = std::dynamic_pointer_cast<IS_Waveform>(IS_MemoryManager::instance()->FindDataArray(
        QStringLiteral("CHS::%1::ch1").arg(kx823->Identity().SerialNumber())));
    ASSERT_NE(nullptr, waveform);
    // A trace request with the metadata the client holds: the reply's kind
    // and the metadata it carries.
    MVP_TraceDataReply::TraceMetaData meta{};
    const auto ask = [&] {
        MVP_TraceDataRequestBuilder request;
        BuildDataRangeRequest(request, meta, 0, 0, 10);
        MVP_TraceDataReplyBuilder reply;
        if (waveform->ResponseConstructor().BuildReply(MVP_TraceDataRequest(request.Data(), request.Size()),
                                                       reply, -1) != IS_DataArrayRspConstructor::Sent) {
            return -1;
        }
        const MVP_TraceDataReply view(reply.Data(), reply.Size());
        MVP_TraceDataReply::TraceMetaData::Image image{};
        std::memcpy(image.data(), view.Metadata(), image.size());
        meta = MVP_TraceDataReply::TraceMetaData::FromImage(image);
        return view.ReplyKind();
    };
    // The client learns the metadata first; a metadata reply leaves the
    // range unevaluated.
    ASSERT_EQ(MVP_TraceDataReply::MetadataOnly, ask());
    ASSERT_EQ(-4, waveform->RangeStatus());
    // Each auto-setup reads the range of an acquisition no reply evaluated
    // yet; the machine goes on in auto mode after it.
    for (int round = 0; round < 3; ++round) {
        const int32_t acquisitions = kx823->AcquisitionCount();
        while (kx823->AcquisitionCount() < acquisitions + 2 && timer.elapsed() < PatienceMs) {
            QThread::yieldCurrentThread();
        }
        ASSERT_GE(kx823->AcquisitionCount(), acquisitions + 2);
        EXPECT_TRUE(kx823->AutoSetup(0, 1).startsWith(QStringLiteral("[info=")));
        // The setup may have moved the trigger delay the client holds.
        int32_t kind = ask();
        if (kind == MVP_TraceDataReply::MetadataOnly) {
            kind = ask();
        }
        EXPECT_EQ(MVP_TraceDataReply::MetadataWithData, kind);
        EXPECT_NE(-4, waveform->RangeStatus());
    }
    kx823->Stop();
}

// An auto-setup asked for while an accepted one has not begun (its worker
// held in the idle step's status read) is refused as busy, and the accepted
// one still fits the channel from the wide waveform of the auto-mode run it
// stopped, without an acquisition of its own. The refused request's stop
// stands: the machine rests after the auto-setup.
TEST_F(IS_AutoSetupMvD1Test, AnAutoSetupRefusedAsBusyLeavesTheAcceptedOneFittingFromTheRun)
{
    const int64_t range = autoSetup->Range();
    Script([range](int32_t, int32_t) { return std::make_pair(-range / 4, range / 8); });
    const QThread* const server = QThread::currentThread();
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    const auto releaseAtEnd = qScopeGuard([&release] { release = true; });
    using Status = decltype(MorvnD1_getAcqStatus);
    MvDriverDouble::Replace<Status>(
        "MorvnD1_getAcqStatus", 0, [&](ViSession handle, ViInt32* state, ViBoolean* locked, ViInt32* third) {
            const IS_StateMachineBase* machine = kx823->ActiveStateMachine();
            if (QThread::currentThread() != server && machine != nullptr &&
                machine->CommandValue() == IS_StateMachineBase::AutoSetupCommand && !held.exchange(true)) {
                while (!release) {
                    QThread::msleep(1);
                }
            }
            return MvDriverDouble::Driver<Status>("MorvnD1_getAcqStatus")(handle, state, locked, third);
        });
    ASSERT_NO_FATAL_FAILURE(StartAutoModeRun());
    ASSERT_TRUE(MachineWaits::Eventually([this] { return kx823->AcquisitionCount() >= 2; }, PatienceMs));
    EXPECT_TRUE(kx823->AutoSetup(0, 1).contains(QLatin1String("Auto Setup done")));
    ASSERT_TRUE(MachineWaits::Eventually([&held] { return held.load(); }, PatienceMs));
    const int32_t acquisitions = MvDriverDouble::Calls("MorvnD1_acquire");
    const QString refused = kx823->AutoSetup(0, 1);
    release = true;
    EXPECT_TRUE(refused.contains(QLatin1String("Instrument is currently busy"))) << refused.toStdString();
    ASSERT_TRUE(MachineWaits::Finished(*kx823->ActiveStateMachine(), PatienceMs));
    EXPECT_EQ(acquisitions, MvDriverDouble::Calls("MorvnD1_acquire"));
}

// A waveform of the last auto-mode run spanning more than a quarter of the
// range is fitted from its extremes without an acquisition: the offset to
// its centre, the full scale to its span, an edge trigger on the channel.
// One spanning less is measured.
TEST_F(IS_AutoSetupMvD1Test, AWaveformOverAQuarterOfTheRangeIsFittedWithoutMeasuring)
{
    const int64_t range = autoSetup->Range();
    const auto wide = WaveformFrom(-range / 4, range / 8);
    ASSERT_GT(wide->waveform.RangeStatus(), IS_AutoSetupMvD1::UsableOccupancy);
    const double fullScale = Value("chFullScale", 2);
    const double offset = Value("chOffset", 2);
    {
        const std::lock_guard lock(kx823->Mutex());
        EXPECT_EQ(0, autoSetup->AutoSetupChannel(2, 0, &wide->waveform));
    }
    EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_acquire"));
    const double centre = static_cast<double>(range / 8 - range / 4) / static_cast<double>(range) / 2.0;
    EXPECT_DOUBLE_EQ(IS_AutoSetupMvD1::RoundOffset(centre * fullScale + offset), Value("chOffset", 2));
    const double span = static_cast<double>(range / 8 + range / 4);
    EXPECT_DOUBLE_EQ(kx823->Settings()->NextAllowedValue(kx823, 2, Z_String("chFullScale"),
                                                         span / static_cast<double>(range) * fullScale),
                     Value("chFullScale", 2));
    EXPECT_EQ(QStringLiteral("On"), kx823->ChannelAttributeValueText(Z_String("trSrcEnabled"), 2));
    EXPECT_EQ(QStringLiteral("Edge"), kx823->ChannelAttributeValueText(Z_String("trClass"), 0));

    const int64_t quarter = range / 4;
    Script([quarter](int32_t, int32_t) { return std::make_pair(-quarter, quarter / 2); });
    const auto narrow = WaveformFrom(-range / 10, range / 10);
    ASSERT_LE(narrow->waveform.RangeStatus(), IS_AutoSetupMvD1::UsableOccupancy);
    {
        const std::lock_guard lock(kx823->Mutex());
        EXPECT_EQ(0, autoSetup->AutoSetupChannel(2, 0, &narrow->waveform));
    }
    EXPECT_LT(0, MvDriverDouble::Calls("MorvnD1_acquire"));
}

// The all-channel auto-setup after an auto-mode run fits each used channel
// from its waveform without an acquisition and sets the trigger delay;
// unused channels keep their settings and need no waveform. A used channel whose waveform spans too
// little has every channel measured.
TEST_F(IS_AutoSetupMvD1Test, AllChannelsFromWaveformsFitTheUsedOnesWithoutMeasuring)
{
    const int64_t range = autoSetup->Range();
    kx823->SetAttributeValueText(QStringLiteral("<ch1>channelUse"), QStringLiteral("On"));
    kx823->SetAttributeValueText(QStringLiteral("<ch2>channelUse"), QStringLiteral("On"));
    for (int32_t channel = 3; channel <= 4; ++channel) {
        kx823->SetAttributeValueText(QStringLiteral("<ch%1>channelUse").arg(channel), QStringLiteral("Off"));
    }
    ASSERT_TRUE(kx823->IsChannelUsed(1) && kx823->IsChannelUsed(2));
    struct Extremes
    {
        int64_t low;
        int64_t high;
    };
    const Extremes extremes[] = {{-range / 4, range / 8}, {-range / 8, range / 3}};
    const auto first = WaveformFrom(extremes[0].low, extremes[0].high);
    const auto second = WaveformFrom(extremes[1].low, extremes[1].high);
    std::vector<const IS_Waveform*> waveforms = {&first->waveform, &second->waveform, nullptr, nullptr};
    double fullScale[5] = {};
    double offset[5] = {};
    for (int32_t channel = 1; channel <= 4; ++channel) {
        fullScale[channel] = Value("chFullScale", channel);
        offset[channel] = Value("chOffset", channel);
    }
    {
        const std::lock_guard lock(kx823->Mutex());
        EXPECT_EQ(0, autoSetup->AutoSetupAll(0, &waveforms));
    }
    EXPECT_EQ(0, MvDriverDouble::Calls("MorvnD1_acquire"));
    // The trigger sits a tenth into the time window.
    double window = 0.0;
    Z_String windowText;
    ASSERT_EQ(0, kx823->GetTimeWindow(0, &window, &windowText));
    ASSERT_GT(window, 0.0);
    EXPECT_NEAR(IS_AutoSetupMvD1::TriggerDelayFraction * window, Value("trDelay", 0), 0.01 * window);
    for (int32_t channel = 1; channel <= 2; ++channel) {
        SCOPED_TRACE(channel);
        const Extremes& signal = extremes[channel - 1];
        const double centre =
            static_cast<double>(signal.high + signal.low) / static_cast<double>(range) / 2.0;
        EXPECT_DOUBLE_EQ(IS_AutoSetupMvD1::RoundOffset(centre * fullScale[channel] + offset[channel]),
                         Value("chOffset", channel));
        const double span = static_cast<double>(signal.high - signal.low);
        EXPECT_DOUBLE_EQ(
            kx823->Settings()->NextAllowedValue(kx823, channel, Z_String("chFullScale"),
                                                span / static_cast<double>(range) * fullScale[channel]),
            Value("chFullScale", channel));
    }
    for (int32_t channel = 3; channel <= 4; ++channel) {
        if (kx823->ChannelExists(channel)) {
            EXPECT_DOUBLE_EQ(fullScale[channel], Value("chFullScale", channel)) << channel;
            EXPECT_DOUBLE_EQ(offset[channel], Value("chOffset", channel)) << channel;
        }
    }

    const int64_t quarter = range / 4;
    Script([quarter](int32_t, int32_t) { return std::make_pair(-quarter, quarter / 2); });
    const auto narrow = WaveformFrom(-range / 10, range / 10);
    waveforms[1] = &narrow->waveform;
    {
        const std::lock_guard lock(kx823->Mutex());
        autoSetup->AutoSetupAll(0, &waveforms);
    }
    EXPECT_LT(0, MvDriverDouble::Calls("MorvnD1_acquire"));
}

// The range a trace reply last evaluated may be that of an earlier
// acquisition: a waveform whose latest data reach both ends of the range is
// clipped, whatever share an earlier one spanned, and the channel is
// measured instead of narrowed around the clipped extremes.
TEST_F(IS_AutoSetupMvD1Test, AWaveformIsJudgedByTheAcquisitionItHoldsNotByAnEarlierOne)
{
    const int64_t range = autoSetup->Range();
    kx823->SetAttributeValueText(QStringLiteral("<ch1>channelUse"), QStringLiteral("On"));
    for (int32_t channel = 2; channel <= 4; ++channel) {
        kx823->SetAttributeValueText(QStringLiteral("<ch%1>channelUse").arg(channel), QStringLiteral("Off"));
    }
    const int64_t quarter = range / 4;
    struct Case
    {
        const char* entry;
        std::function<int32_t(const IS_Waveform&)> setup;
    };
    const Case cases[] = {
        {"one channel",
         [&](const IS_Waveform& waveform) { return autoSetup->AutoSetupChannel(1, 0, &waveform); }},
        {"all channels",
         [&](const IS_Waveform& waveform) {
             const std::vector<const IS_Waveform*> waveforms = {&waveform, nullptr, nullptr, nullptr};
             return autoSetup->AutoSetupAll(0, &waveforms);
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.entry);
        MvDriverDouble::Reset();
        reads.clear();
        Script([quarter](int32_t, int32_t) { return std::make_pair(-quarter, quarter / 2); });
        const auto rig = WaveformFrom(-range / 4, range / 4);
        ASSERT_GT(rig->waveform.RangeStatus(), IS_AutoSetupMvD1::UsableOccupancy);
        // The next acquisition, which no reply evaluated, is clipped.
        rig->Set<int8_t>(0, 0, 0, static_cast<int8_t>(autoSetup->MinCode()));
        rig->Set<int8_t>(0, 0, 1, static_cast<int8_t>(autoSetup->MaxCode()));
        rig->SetAcquisition(0, 2);
        {
            const std::lock_guard lock(kx823->Mutex());
            EXPECT_EQ(0, item.setup(rig->waveform));
        }
        EXPECT_LT(0, MvDriverDouble::Calls("MorvnD1_acquire"));
        EXPECT_EQ(1, autoSetup->Channel(1)->done);
    }
}

// A converter narrower than its 16-bit words delivers -32768 at its
// bottom, below the symmetric lowest code: that bottom counts as clipped,
// as the top does.
TEST_F(IS_AutoSetupMvD1Test, AWideConverterClippedAtItsBottomCodeIsSeenClipped)
{
    auto* const kx858 = dynamic_cast<IS_InstrumentMvD1*>(Open("KX858"));
    ASSERT_NE(nullptr, kx858);
    IS_AutoSetupMvD1 wide(*kx858);
    const int64_t range = wide.Range();
    // Left-aligned 10-bit codes run from -32768 to 32704: the bottom lies
    // below the symmetric lowest code.
    ASSERT_LT(int64_t{INT16_MIN}, wide.MinCode());
    const auto setup = [&] {
        const std::lock_guard lock(kx858->Mutex());
        return wide.AutoSetupChannel(1, 0, nullptr);
    };
    // A flat signal at the bottom moves the offset down, as one at the top moves it up.
    Script([](int32_t, int32_t) { return std::make_pair(int64_t{INT16_MIN}, int64_t{INT16_MIN}); });
    EXPECT_EQ(IS_Status::AutoSetupChannelNotConverged, setup());
    EXPECT_LT(kx858->AttributeDouble(Z_String("chOffset"), 1), 0.0);
    // Clipped at the bottom in the first pass: that pass fits nothing.
    MvDriverDouble::Reset();
    reads.clear();
    Script([range](int32_t, int32_t read) {
        return read < 2 ? std::make_pair(int64_t{INT16_MIN}, INT16_MIN + range / 2)
                        : std::make_pair(-range / 8, range / 8);
    });
    EXPECT_EQ(0, setup());
    EXPECT_EQ(6, MvDriverDouble::Calls("MorvnD1_acquire"));
}
