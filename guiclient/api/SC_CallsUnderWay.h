#pragma once

// The exported calls under way on the host's thread, one for each call
// frame. A call nested in another may be served by an event loop the outer
// one runs (a box, a dialog): what must wait until that loop is left waits
// for the outermost call to end.
class SC_CallsUnderWay
{
public:
    SC_CallsUnderWay();
    ~SC_CallsUnderWay();
    SC_CallsUnderWay(const SC_CallsUnderWay&) = delete;
    SC_CallsUnderWay& operator=(const SC_CallsUnderWay&) = delete;

    // Whether the current call runs inside another.
    static bool Nested();
    // Runs the action, once, as the outermost call under way ends.
    static void AfterOutermostCall(void (*action)());
};
