#pragma once

#include "SC_CallsUnderWay.h"
#include "SC_ErrorBox.h"
#include "UTlPipeSignalHeld.h"
#include "Z_Exception.h"

#include <cxxabi.h>

#include <cstdio>

// The frame of every exported function: no exception reaches the host. A
// caught exception is shown (SC_ErrorBox) and the function's failure value
// returned: -1 for status functions, null for pointer functions. The end
// of the host's thread inside a call (pthread_exit in the host's code, a
// cancellation served at one of the call's reads or waits) is no failure:
// it goes on to the thread's start, and kept it would abort the host.
template <typename Result, typename Body> Result SC_CallFrame(Result failure, Body&& body)
{
    // Qt's default message handler and the report of an exception without a
    // GUI application write to standard error, which a host may have left
    // as a pipe nobody reads any more: the text is lost, the host lives on.
    const UTlPipeSignalHeld held(UTlPipeSignalHeld::IsNeededFor(stderr));
    const SC_CallsUnderWay call;
    try {
        try {
            return body();
        } catch (const abi::__forced_unwind&) {
            throw;
        } catch (const Z_Exception& exception) {
            SC_ErrorBox::Show(SC_ErrorBox::ExceptionText(exception));
        } catch (...) {
            SC_ErrorBox::Show(
                SC_ErrorBox::UnknownText(failure == Result{} ? 0 : -1, "SC_Main.cpp", __LINE__));
        }
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (...) {
        // Showing the report failed; the failure value is still the answer.
    }
    return failure;
}
