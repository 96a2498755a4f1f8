#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrStatus.h"
#include "LockedInstrumentPtrT.h"
#include "MvStatusCodes.h"

// The frame of an exported instrument function after its call line: look up
// and lock the instrument of the family, test the suspension, run the work
// (the argument checks and the one operation) and log a non-zero result while
// the API lock is still held.
class MvDrvFrame
{
public:
    enum Suspension
    {
        TestSuspension,
        NoSuspensionTest
    };

    // What a work answers: a status that leaves with its status line when it
    // is not 0, or one that leaves without it.
    class Answer
    {
    public:
        Answer(const DDrStatus& status) : m_status(status) {}
        Answer(int32_t code) : m_status(code) {}
        static Answer Unlogged(const DDrStatus& status)
        {
            Answer answer(status);
            answer.m_logged = false;
            return answer;
        }
        int32_t Leave() const { return m_logged ? m_status.DDrLogApi_status() : m_status.GetCode(); }

    private:
        DDrStatus m_status;
        bool m_logged = true;
    };

    template <typename Instrument = DDrInstr, typename Work>
    static int32_t Run(uint32_t handle, Suspension suspension, Work work)
    {
        return Guarded([&] {
            const LockedInstrumentPtrT<Instrument> instrument(static_cast<int32_t>(handle));
            if (!instrument) {
                return DDrStatus(VI_ERROR_PARAMETER1).DDrLogApi_status();
            }
            if (suspension == TestSuspension && instrument->IsSuspended()) {
                return DDrStatus(MORVANE_ERROR_INVALID_HANDLE).DDrLogApi_status();
            }
            return Answer(work(instrument)).Leave();
        });
    }

    // The frame for a family that the instrument class does not tell: the
    // family's entries (null for another family) stand for the down-cast and
    // reach the work with the instrument.
    template <typename Entries, typename Work>
    static int32_t RunFamily(uint32_t handle, Suspension suspension, Entries entriesOf, Work work)
    {
        return Guarded([&] {
            const LockedInstrumentPtrT<DDrInstr> instrument(static_cast<int32_t>(handle));
            auto* const entries = instrument ? entriesOf(*instrument.Get()) : nullptr;
            if (entries == nullptr) {
                return DDrStatus(VI_ERROR_PARAMETER1).DDrLogApi_status();
            }
            if (suspension == TestSuspension && instrument->IsSuspended()) {
                return DDrStatus(MORVANE_ERROR_INVALID_HANDLE).DDrLogApi_status();
            }
            return Answer(work(*entries, *instrument.Get())).Leave();
        });
    }

    template <typename Instrument = DDrInstr, typename Work> static int32_t Run(uint32_t handle, Work work)
    {
        return Run<Instrument>(handle, TestSuspension, work);
    }

    // The frame of an attribute function: work(nullptr) on the driver-wide
    // list, without look-up, lock or suspension test, when the handle names
    // it; work(instrument) inside the frame otherwise. The driver-wide list is
    // the device layer's, held against a close-all on another thread.
    template <typename Work> static int32_t RunOnList(bool driverWide, uint32_t handle, Work work)
    {
        if (driverWide) {
            return Guarded([&] {
                const DDrIOInterface::Hold layer;
                return DDrStatus(work(nullptr)).DDrLogApi_status();
            });
        }
        return Run(handle,
                   [&](const LockedInstrumentPtrT<DDrInstr>& instrument) { return work(instrument.Get()); });
    }

    // The device number of a call line: the handle as the log reads it.
    static int32_t Device(uint32_t handle) { return static_cast<int32_t>(handle); }

    // A pointer that a call line prints as a 32-bit number.
    static int32_t PointerAsNumber(const void* pointer)
    {
        return static_cast<int32_t>(reinterpret_cast<uintptr_t>(pointer));
    }

    // A text argument in a call line: a null pointer is written as such.
    static const char* Text(const char* text) { return text != nullptr ? text : "(null)"; }

    // The parameter error of a 1-based argument position, the handle being 1.
    static int32_t ParameterError(int32_t position)
    {
        return position <= 8 ? VI_ERROR_PARAMETER1 + (position - 1)
                             : MORVANE_ERROR_PARAMETER9 + (position - 9);
    }

    // The parameter error of the first null pointer among outputs that follow
    // each other from the argument position first on; success when none is.
    template <size_t Count> static DDrStatus FirstNull(const void* const (&outputs)[Count], int32_t first)
    {
        for (size_t index = 0; index < Count; ++index) {
            if (outputs[index] == nullptr) {
                return ParameterError(first + static_cast<int32_t>(index));
            }
        }
        return DDrStatus();
    }

    // The status of a C function that failed before any look-up.
    static int32_t Refuse(int32_t code) { return DDrStatus(code).DDrLogApi_status(); }

    // A C caller cannot catch an exception: a call that runs out of memory,
    // wherever in the library, answers so. Its status line is written only
    // when writing it finds the memory.
    template <typename Body> static int32_t Guarded(Body body)
    {
        try {
            return body();
        } catch (const std::bad_alloc&) {
            try {
                return DDrStatus(MORVANE_ERROR_OUT_OF_MEMORY).DDrLogApi_status();
            } catch (const std::bad_alloc&) {
                return MORVANE_ERROR_OUT_OF_MEMORY;
            }
        }
    }
};
