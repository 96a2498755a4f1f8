#pragma once

#include "CountedAllocations.h"
#include "IS_StateMachineBase.h"
#include "IS_StateMachineSingleShotBase.h"

#include <QDir>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

class IS_InstrumentBase;

// What the error steps' releases of a machine's block did.
struct ReleaseCounts
{
    std::atomic<int32_t> releases{0};
    // Those that found a block held.
    std::atomic<int32_t> heldBlocks{0};
    // The allocations they made on the worker.
    std::atomic<int32_t> allocations{0};
};

// A machine that counts what its error step allocates as it gives its block
// back: on a machine out of memory any such allocation fails, and the
// failure of the release would take the place of the one the error step
// follows, with the block it was giving back left held.
template <typename Machine> class CountedRelease : public Machine
{
public:
    using Machine::Machine;

    // The worker ends before this part goes: it may be releasing.
    ~CountedRelease() override { this->StopThread(); }

    // A single shot's files are closed as its error step begins: their
    // close is HDF5's work, whose allocations fail as its statuses, and
    // what the release allocates is then that of the block alone.
    int32_t Step() override
    {
        if constexpr (std::is_base_of_v<IS_StateMachineSingleShotBase, Machine>) {
            if (this->StateValue() == IS_StateMachineBase::Error) {
                this->CloseDataFiles();
            }
        }
        return Machine::Step();
    }

    void ReleaseCurrentBlock() override
    {
        if (this->m_currentBlock >= 0) {
            ++counts.heldBlocks;
        }
        long allocated = 0;
        {
            const counted_allocations::CountedAllocations counted;
            Machine::ReleaseCurrentBlock();
            allocated = counted.Count();
        }
        counts.allocations += static_cast<int32_t>(allocated);
        ++counts.releases;
    }

    ReleaseCounts counts;
};

// Makes a counting machine and gives its counts back: the cases of a table,
// each of a machine of its own.
using CountedReleaseMaker = std::function<std::unique_ptr<IS_StateMachineBase>(ReleaseCounts*&)>;

// A maker of counting machines on the instrument; a single shot's files go
// to the run folder given.
template <typename Machine>
CountedReleaseMaker CountedReleaseOn(IS_InstrumentBase& instrument, const QString& runFolder = QString())
{
    return [&instrument, runFolder](ReleaseCounts*& counts) {
        auto machine = std::make_unique<CountedRelease<Machine>>(instrument);
        if (!runFolder.isEmpty()) {
            machine->SetRunDirectory(QDir::toNativeSeparators(runFolder));
        }
        counts = &machine->counts;
        return std::unique_ptr<IS_StateMachineBase>(std::move(machine));
    };
}

// After a failed run of the machine: its error step gave the block back
// without allocating, the run kept its failure, the machine rests idle and
// no block of the instrument's pool (named by its serial number) stays in
// use.
void ExpectTheFailureKeptAndNoBlockInUse(const IS_StateMachineBase& machine, const ReleaseCounts& counts,
                                         int32_t status, const QString& serial);
// The next run in the mode goes through; a shot is unlocked before and
// after (a failed shot leaves the acquisition locked until a client unlocks
// it, and so does a shot), and `clear` removes the files of the shot
// before.
void ExpectTheNextRunToGoThrough(IS_StateMachineBase& machine, int32_t mode, bool shot, int64_t patienceMs,
                                 const std::function<void()>& clear);
