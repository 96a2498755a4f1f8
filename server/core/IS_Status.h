#pragma once

#include <cstdint>

// The instrument server's own statuses (0x800AGGNN errors, 0x000AGGNN
// information), the one table the server's code takes them from.
namespace IS_Status {

// Information replies of the instruments and state machines ("Stopped" and
// the like).
inline constexpr int32_t Information = 0x000A2002;
// A frame that announces a request in several packets.
inline constexpr uint32_t MultiPacketRefused = 0x800A1001u;
inline constexpr uint32_t InstantiationFailed = 0x800A2003u;
inline constexpr uint32_t MissingIdentity = 0x800A2100u;
// Instruments: a state machine that cannot be changed, a number without a
// channel or trigger-source record, a class without settings, a negative
// channel where only channels apply, a configuration that is no property,
// a missing state machine, a run mode outside 1-5.
inline constexpr int32_t StateMachineNotChanged = static_cast<int32_t>(0x800A2001u);
inline constexpr int32_t PropertyNotWritable = static_cast<int32_t>(0x800A2004u);
inline constexpr int32_t NoRecord = static_cast<int32_t>(0x800A2102u);
inline constexpr int32_t UnknownInstrumentClass = static_cast<int32_t>(0x800A2103u);
inline constexpr int32_t NegativeChannel = static_cast<int32_t>(0x800A2104u);
inline constexpr int32_t ConfigurationInvalid = static_cast<int32_t>(0x800A2107u);
// The driver-library instruments: an auto-setup outside the live machine or
// on a channel that is not in use, a state machine the model does not have,
// an unlock refused while the instrument calibrates.
inline constexpr int32_t AutoSetupOnlyLive = static_cast<int32_t>(0x800A2105u);
inline constexpr int32_t ChannelNotActive = static_cast<int32_t>(0x800A2106u);
inline constexpr int32_t StateMachineNotSupported = static_cast<int32_t>(0x800A2108u);
inline constexpr int32_t UnlockWhileCalibrating = static_cast<int32_t>(0x800A2903u);
inline constexpr int32_t InvalidStateMachine = static_cast<int32_t>(0x800A2109u);
inline constexpr int32_t UnsupportedMode = static_cast<int32_t>(0x800A210Au);
// Attributes: no accessor for the direction (an operation the
// instrument's class does not have), no range descriptor, read only, a
// driver attribute of no known type; a driver attribute without range table
// (information).
inline constexpr int32_t NotSupported = static_cast<int32_t>(0x800A2301u);
inline constexpr int32_t NoRange = static_cast<int32_t>(0x800A2302u);
inline constexpr int32_t AttributeReadOnly = static_cast<int32_t>(0x800A2304u);
inline constexpr int32_t UnknownValueType = static_cast<int32_t>(0x800A2701u);
inline constexpr int32_t NoRangeTable = 0x000A2006;
// Settings: no attribute of the name, not a software attribute.
inline constexpr int32_t UnknownAttribute = static_cast<int32_t>(0x800A2501u);
inline constexpr int32_t NotSoftwareAttribute = static_cast<int32_t>(0x800A2503u);
inline constexpr uint32_t AllBlocksBusy = 0x800A2810u;
inline constexpr uint32_t InvalidInstrumentId = 0x800A2201u;
// A command that is not in the table or lacks a parameter.
inline constexpr uint32_t InvalidRequest = 0x800A2202u;
// A service text that should have been a property; a run mode the machine
// does not support.
inline constexpr uint32_t InvalidReplyText = 0x800A2203u;
inline constexpr uint32_t ReadOnly = 0x800A2204u;
inline constexpr uint32_t CannotExitMode = 0x800A2404u;
inline constexpr uint32_t RecoveryInfoRefused = 0x800A2405u;
inline constexpr uint32_t StorageNotReady = 0x800A2803u;
// The auto-store: a run already going, a pool it cannot take over, a
// "temp" folder it cannot make.
inline constexpr uint32_t StorageRunning = 0x800A2804u;
inline constexpr int32_t StorageCannotStart = static_cast<int32_t>(0x800A2805u);
inline constexpr int32_t StorageNoTempFolder = static_cast<int32_t>(0x800A2806u);
inline constexpr uint32_t InstrumentBusy = 0x800A2909u;
// State machines: a worker thread that did not start, a machine that is
// not ready for a command, a pool that cannot be stopped; the entries of
// the machines' error table.
inline constexpr int32_t ThreadNotStarted = static_cast<int32_t>(0x800A2401u);
inline constexpr int32_t MachineNotReady = static_cast<int32_t>(0x800A290Au);
inline constexpr int32_t CannotStopPool = static_cast<int32_t>(0x800A2811u);
inline constexpr int32_t NoActiveChannel = static_cast<int32_t>(0x800A291Du);
inline constexpr int32_t DataArrayNotCreated = static_cast<int32_t>(0x800A2920u);
inline constexpr int32_t MultiHitNotSupported = static_cast<int32_t>(0x800A2921u);
inline constexpr int32_t TriggerStatusNotCleared = static_cast<int32_t>(0x800A2952u);
inline constexpr int32_t NoMemoryBlocks = -1;
// The single shots: the recovery information not verified or missing, not
// armed, already locked, no fresh calibration, the configuration file not
// verified, a data file not created, no configuration, the configuration
// file not written, the HDF5 writer's refusals, no disk space, the local
// data file not created, the copies differing or not reopened, data files
// of an earlier shot still open, armed but not locked, a data file not open
// when writing, a trigger before the arm check, the delay generator's mode
// and trigger mode; the finder refused (information).
inline constexpr int32_t RecoverySaveFailed = static_cast<int32_t>(0x800A2402u);
inline constexpr int32_t NotArmed = static_cast<int32_t>(0x800A2901u);
inline constexpr int32_t AlreadyLocked = static_cast<int32_t>(0x800A2902u);
inline constexpr int32_t RecoveryInfoMissing = static_cast<int32_t>(0x800A2905u);
inline constexpr int32_t NoFreshCalibration = static_cast<int32_t>(0x800A2908u);
inline constexpr int32_t ConfigurationNotVerified = static_cast<int32_t>(0x800A2910u);
inline constexpr int32_t DataFileNotCreated = static_cast<int32_t>(0x800A2911u);
inline constexpr int32_t NoConfiguration = static_cast<int32_t>(0x800A2913u);
inline constexpr int32_t ConfigurationNotWritten = static_cast<int32_t>(0x800A2914u);
inline constexpr int32_t HeaderNotStored = static_cast<int32_t>(0x800A2915u);
inline constexpr int32_t DataNotStored = static_cast<int32_t>(0x800A2916u);
inline constexpr int32_t NoDiskSpace = static_cast<int32_t>(0x800A2917u);
inline constexpr int32_t LocalFileNotCreated = static_cast<int32_t>(0x800A2918u);
inline constexpr int32_t FilesDiffer = static_cast<int32_t>(0x800A2919u);
inline constexpr int32_t DestinationNotReopened = static_cast<int32_t>(0x800A291Au);
inline constexpr int32_t LocalNotReopened = static_cast<int32_t>(0x800A291Bu);
inline constexpr int32_t DataFilesOpen = static_cast<int32_t>(0x800A291Cu);
inline constexpr int32_t NotLocked = static_cast<int32_t>(0x800A291Eu);
inline constexpr int32_t FileNotOpen = static_cast<int32_t>(0x800A291Fu);
inline constexpr int32_t UnexpectedTrigger = static_cast<int32_t>(0x800A2922u);
inline constexpr int32_t GeneratorNotRunning = static_cast<int32_t>(0x800A2950u);
inline constexpr int32_t GeneratorNotSingleShot = static_cast<int32_t>(0x800A2951u);
// The delay generator's library answered a code it never gives, 0 among
// them: the call failed, and 0 would read as the server's success.
inline constexpr int32_t GeneratorCodeUnknown = static_cast<int32_t>(0x800A2953u);
inline constexpr int32_t FinderRefused = 0x000A2003;
inline constexpr int32_t NullPointer = 0x000A2004;
// The digitizer auto-setup: an acquisition or a read failed, one channel or
// all channels did not converge.
inline constexpr int32_t AutoSetupAcquisitionFailed = static_cast<int32_t>(0x800A2B01u);
inline constexpr int32_t AutoSetupReadFailed = static_cast<int32_t>(0x800A2B02u);
inline constexpr int32_t AutoSetupChannelNotConverged = static_cast<int32_t>(0x800A2B03u);
inline constexpr int32_t AutoSetupAllNotConverged = static_cast<int32_t>(0x800A2B04u);
// The IVI engine's "connection lost" as the driver library passes it on.
inline constexpr int32_t IviConnectionLost = static_cast<int32_t>(0xBFFA0006u);
// The IVI status by which an instrument signals an error of its own.
inline constexpr int32_t IviInstrumentStatus = static_cast<int32_t>(0xBFFA0001u);
// The IVI engine's "unexpected response from instrument": a scope's reply
// to a query for a number that holds none.
inline constexpr int32_t IviUnexpectedResponse = static_cast<int32_t>(0xBFFA0059u);
inline constexpr uint32_t AlreadyMastered = 0x800A2A01u;
inline constexpr int32_t CalibrationNotSupported = 0x000A2005;
// The IVI engine's "function not supported": a call of the IviScope class
// whose library or function is not there.
inline constexpr int32_t IviFunctionNotAvailable = static_cast<int32_t>(0xBFFA0011u);
// The driver's warning that a setup was adapted: never logged.
inline constexpr int32_t DriverSetupAdapted = 0x3FFA4E00;

// The status of a call made of several: the first that is not 0, except
// that a later error takes the place of a kept warning, as the error
// decides what follows.
inline constexpr int32_t Kept(int32_t kept, int32_t next)
{
    return kept == 0 || (kept > 0 && next < 0) ? next : kept;
}

} // namespace IS_Status
