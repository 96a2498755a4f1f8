#pragma once

#include "SC_ErrorBox.h"
#include "Z_Exception.h"

// The frame of every exported function: no exception reaches the host. A
// caught exception is shown (SC_ErrorBox) and the function's failure value
// returned: -1 for status functions, null for pointer functions.
template <typename Result, typename Body> Result SC_CallFrame(Result failure, Body&& body) noexcept
{
    try {
        try {
            return body();
        } catch (const Z_Exception& exception) {
            SC_ErrorBox::Show(SC_ErrorBox::ExceptionText(exception));
        } catch (...) {
            SC_ErrorBox::Show(
                SC_ErrorBox::UnknownText(failure == Result{} ? 0 : -1, "SC_Main.cpp", __LINE__));
        }
    } catch (...) {
        // Showing the report failed; the failure value is still the answer.
    }
    return failure;
}
