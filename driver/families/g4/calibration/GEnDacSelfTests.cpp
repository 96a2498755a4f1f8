#include "GEnDacSelfTests.h"

#include "DDrLog.h"
#include "GEnBoardExerciser.h"
#include "GEnDAC_AD973xTestTable.h"
#include "MvStatusCodes.h"

namespace {

using Signatures = std::map<unsigned, SignatureAD973x>;

// A channel passes when its first segment shows no signature at all and
// its second segment the expected one.
int32_t Judge(std::map<unsigned, GEnDac973xTestBist>& results, const Signatures& first,
              const Signatures& second, int32_t bit, int32_t attempt, const char* label,
              const DDrDevice* device)
{
    const SignatureAD973x& expected = GEnDAC_AD973xTestTable::Row(bit).expected;
    int32_t code = 0;
    for (auto& [channel, verdict] : results) {
        const auto a = first.find(channel);
        const auto b = second.find(channel);
        const SignatureAD973x firstSig = a != first.end() ? a->second : SignatureAD973x{};
        const SignatureAD973x secondSig = b != second.end() ? b->second : SignatureAD973x{};
        if (firstSig == SignatureAD973x{} && secondSig == expected) {
            verdict.passed = 1;
            continue;
        }
        verdict.passed = 0;
        code = MORVANE_ERROR_SELFCHECK_DAC;
        DDrLogCal(device, "Ch%d DAC AD973x bit %d BIST%d fail %s (%s %s %s).\n", static_cast<int>(channel),
                  bit, attempt, label != nullptr ? label : "", string_of(firstSig).c_str(),
                  string_of(secondSig).c_str(), string_of(expected).c_str());
    }
    return code;
}

void ReadBothSegments(GEnBoardExerciser& exerciser, Signatures& first, Signatures& second)
{
    exerciser.ReadSignatures(&first);
    exerciser.GotoNextSegment();
    exerciser.ReadSignatures(&second);
}

} // namespace

int32_t GEnCheckDacBist(TRcInstrSetup&, std::map<unsigned, GEnDac973xTestBist>* results,
                        GEnBoardExerciser& exerciser, int32_t bit, const char* label)
{
    std::map<unsigned, GEnDac973xTestBist> none;
    std::map<unsigned, GEnDac973xTestBist>& verdicts = results != nullptr ? *results : none;
    exerciser.WriteTestWaveform(bit);
    int32_t code = 0;
    // The test generation runs beside the instrument's, which does not count
    // it: an exception part-way (out of memory), also one that cuts the start
    // short after the module took it, must still stop it, or the test
    // waveform stays on the outputs.
    try {
        exerciser.StartGeneration();
        exerciser.PrepareDac();
        exerciser.BeginTest();
        Signatures first;
        Signatures second;
        ReadBothSegments(exerciser, first, second);
        code = Judge(verdicts, first, second, bit, 1, label, exerciser.Device());
        if (code != 0) {
            exerciser.BeginTest();
            ReadBothSegments(exerciser, first, second);
            code = Judge(verdicts, first, second, bit, 2, label, exerciser.Device());
        }
    } catch (...) {
        exerciser.StopGeneration();
        throw;
    }
    exerciser.StopGeneration();
    return code;
}

int32_t GEnCheckDacFifo(std::map<unsigned, GEnDac973xTestFifo>* results, GEnBoardExerciser& exerciser,
                        const char*)
{
    exerciser.ReadDacFifo(results);
    return 0;
}
