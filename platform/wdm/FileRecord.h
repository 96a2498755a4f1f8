#pragma once

struct IRP;

namespace wdm {

// What the stand-in's object manager keeps of one file object beside the
// fields a driver reads: the requests on it still inside the driver, each
// holding a reference, and whether its handle was closed. As in the kernel,
// the close request reaches the driver only once the last reference goes,
// so a handle closed while one of its requests runs keeps the device open
// until that request has come back.
class FileRecord
{
public:
    int requestsInFlight = 0;
    bool handleClosed = false;
    // Made with the file: the close that reaches the driver cannot run out
    // of memory after the handle is gone.
    IRP* closeRequest = nullptr;
};

} // namespace wdm
