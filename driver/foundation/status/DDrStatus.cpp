#include "DDrStatus.h"

#include "DDrLogRoute.h"
#include "MvStatusCodes.h"
#include "UTlFile.h"
#include "UTlFunc.h"
#include "UTlKeptTable.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <new>

// Each row names its code once, through the constant of the public header;
// the families whose messages are built from the name derive them here.
#define MV_STATUS_ROW(NAME, MESSAGE)                                                                         \
    {                                                                                                        \
        NAME, #NAME, MESSAGE                                                                                 \
    }
#define MV_VISA_SUCCESS_ROW(NAME)                                                                            \
    {                                                                                                        \
        NAME, #NAME, "VISA Success: " #NAME                                                                  \
    }
#define MV_VISA_WARNING_ROW(NAME)                                                                            \
    {                                                                                                        \
        NAME, #NAME, "VISA Warning: " #NAME                                                                  \
    }
#define MV_VISA_ERROR_ROW(NAME)                                                                              \
    {                                                                                                        \
        NAME, #NAME, "VISA Error: " #NAME                                                                    \
    }
#define MV_GENERATOR_ERROR_ROW(SHORT)                                                                        \
    {                                                                                                        \
        MVG4_ERROR_##SHORT, "MVG4_ERROR_" #SHORT, "ERROR: " #SHORT "."                                       \
    }
#define MV_GENERATOR_WARNING_ROW(SHORT)                                                                      \
    {                                                                                                        \
        MVG4_WARN_##SHORT, "MVG4_WARN_" #SHORT, "WARN: " #SHORT "."                                          \
    }
#define MV_MICROCONTROLLER_ERROR_ROW(SHORT)                                                                  \
    {                                                                                                        \
        UD_ERROR_##SHORT, "UD_ERROR_" #SHORT, "uD ERROR: " #SHORT                                            \
    }

const DDrStatus::StatusString DDrStatus::s_statusStrings[DDrStatus::TableSize] = {
    MV_STATUS_ROW(VI_SUCCESS, "Operation Succeeded"),
    MV_VISA_SUCCESS_ROW(VI_SUCCESS_EVENT_EN),
    MV_VISA_SUCCESS_ROW(VI_SUCCESS_EVENT_DIS),
    MV_VISA_SUCCESS_ROW(VI_SUCCESS_QUEUE_EMPTY),
    MV_VISA_SUCCESS_ROW(VI_SUCCESS_TERM_CHAR),
    MV_STATUS_ROW(VI_SUCCESS_MAX_CNT, "Operation Succeeded, but more data might be available."),
    MV_VISA_SUCCESS_ROW(VI_SUCCESS_DEV_NPRESENT),
    MV_VISA_SUCCESS_ROW(VI_SUCCESS_TRIG_MAPPED),
    MV_VISA_SUCCESS_ROW(VI_SUCCESS_QUEUE_NEMPTY),
    MV_VISA_SUCCESS_ROW(VI_SUCCESS_NCHAIN),
    MV_VISA_SUCCESS_ROW(VI_SUCCESS_NESTED_SHARED),
    MV_VISA_SUCCESS_ROW(VI_SUCCESS_NESTED_EXCLUSIVE),
    MV_VISA_SUCCESS_ROW(VI_SUCCESS_SYNC),
    MV_VISA_WARNING_ROW(VI_WARN_QUEUE_OVERFLOW),
    MV_VISA_WARNING_ROW(VI_WARN_CONFIG_NLOADED),
    MV_VISA_WARNING_ROW(VI_WARN_NULL_OBJECT),
    MV_VISA_WARNING_ROW(VI_WARN_NSUP_ATTR_STATE),
    MV_VISA_WARNING_ROW(VI_WARN_UNKNOWN_STATUS),
    MV_VISA_WARNING_ROW(VI_WARN_NSUP_BUF),
    MV_VISA_WARNING_ROW(VI_WARN_EXT_FUNC_NIMPL),
    MV_STATUS_ROW(VI_WARN_NSUP_ID_QUERY, "WARNING: ID Query not supported"),
    MV_STATUS_ROW(VI_WARN_NSUP_RESET, "WARNING: Reset not supported"),
    MV_STATUS_ROW(VI_WARN_NSUP_SELF_TEST, "WARNING: Self-test not supported"),
    MV_STATUS_ROW(VI_WARN_NSUP_ERROR_QUERY, "WARNING: Error Query not supported"),
    MV_STATUS_ROW(VI_WARN_NSUP_REV_QUERY, "WARNING: Revision Query not supported"),
    MV_STATUS_ROW(VI_ERROR_PARAMETER1, "ERROR: Parameter 1 out of range"),
    MV_STATUS_ROW(VI_ERROR_PARAMETER2, "ERROR: Parameter 2 out of range"),
    MV_STATUS_ROW(VI_ERROR_PARAMETER3, "ERROR: Parameter 3 out of range"),
    MV_STATUS_ROW(VI_ERROR_PARAMETER4, "ERROR: Parameter 4 out of range"),
    MV_STATUS_ROW(VI_ERROR_PARAMETER5, "ERROR: Parameter 5 out of range"),
    MV_STATUS_ROW(VI_ERROR_PARAMETER6, "ERROR: Parameter 6 out of range"),
    MV_STATUS_ROW(VI_ERROR_PARAMETER7, "ERROR: Parameter 7 out of range"),
    MV_STATUS_ROW(VI_ERROR_PARAMETER8, "ERROR: Parameter 8 out of range"),
    MV_STATUS_ROW(VI_ERROR_FAIL_ID_QUERY, "ERROR: Identification query failed"),
    MV_STATUS_ROW(VI_ERROR_INV_RESPONSE, "ERROR: Invalid instrument response"),
    MV_VISA_ERROR_ROW(VI_ERROR_SYSTEM_ERROR),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_OBJECT),
    MV_VISA_ERROR_ROW(VI_ERROR_RSRC_LOCKED),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_EXPR),
    MV_VISA_ERROR_ROW(VI_ERROR_RSRC_NFOUND),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_RSRC_NAME),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_ACC_MODE),
    MV_VISA_ERROR_ROW(VI_ERROR_TMO),
    MV_VISA_ERROR_ROW(VI_ERROR_CLOSING_FAILED),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_DEGREE),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_JOB_ID),
    MV_VISA_ERROR_ROW(VI_ERROR_NSUP_ATTR),
    MV_VISA_ERROR_ROW(VI_ERROR_NSUP_ATTR_STATE),
    MV_VISA_ERROR_ROW(VI_ERROR_ATTR_READONLY),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_LOCK_TYPE),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_ACCESS_KEY),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_EVENT),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_MECH),
    MV_VISA_ERROR_ROW(VI_ERROR_HNDLR_NINSTALLED),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_HNDLR_REF),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_CONTEXT),
    MV_VISA_ERROR_ROW(VI_ERROR_QUEUE_OVERFLOW),
    MV_VISA_ERROR_ROW(VI_ERROR_NENABLED),
    MV_VISA_ERROR_ROW(VI_ERROR_ABORT),
    MV_VISA_ERROR_ROW(VI_ERROR_RAW_WR_PROT_VIOL),
    MV_VISA_ERROR_ROW(VI_ERROR_RAW_RD_PROT_VIOL),
    MV_VISA_ERROR_ROW(VI_ERROR_OUTP_PROT_VIOL),
    MV_VISA_ERROR_ROW(VI_ERROR_INP_PROT_VIOL),
    MV_STATUS_ROW(VI_ERROR_BERR, "ERROR: VISA Bus Error."),
    MV_VISA_ERROR_ROW(VI_ERROR_IN_PROGRESS),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_SETUP),
    MV_VISA_ERROR_ROW(VI_ERROR_QUEUE_ERROR),
    MV_VISA_ERROR_ROW(VI_ERROR_ALLOC),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_MASK),
    MV_VISA_ERROR_ROW(VI_ERROR_IO),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_FMT),
    MV_VISA_ERROR_ROW(VI_ERROR_NSUP_FMT),
    MV_VISA_ERROR_ROW(VI_ERROR_LINE_IN_USE),
    MV_VISA_ERROR_ROW(VI_ERROR_NSUP_MODE),
    MV_VISA_ERROR_ROW(VI_ERROR_SRQ_NOCCURRED),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_SPACE),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_OFFSET),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_WIDTH),
    MV_VISA_ERROR_ROW(VI_ERROR_NSUP_OFFSET),
    MV_VISA_ERROR_ROW(VI_ERROR_NSUP_VAR_WIDTH),
    MV_VISA_ERROR_ROW(VI_ERROR_WINDOW_NMAPPED),
    MV_VISA_ERROR_ROW(VI_ERROR_RESP_PENDING),
    MV_VISA_ERROR_ROW(VI_ERROR_NLISTENERS),
    MV_VISA_ERROR_ROW(VI_ERROR_NCIC),
    MV_VISA_ERROR_ROW(VI_ERROR_NSYS_CNTLR),
    MV_VISA_ERROR_ROW(VI_ERROR_NSUP_OPER),
    MV_VISA_ERROR_ROW(VI_ERROR_INTR_PENDING),
    MV_VISA_ERROR_ROW(VI_ERROR_ASRL_PARITY),
    MV_VISA_ERROR_ROW(VI_ERROR_ASRL_FRAMING),
    MV_VISA_ERROR_ROW(VI_ERROR_ASRL_OVERRUN),
    MV_VISA_ERROR_ROW(VI_ERROR_TRIG_NMAPPED),
    MV_VISA_ERROR_ROW(VI_ERROR_NSUP_ALIGN_OFFSET),
    MV_VISA_ERROR_ROW(VI_ERROR_USER_BUF),
    MV_VISA_ERROR_ROW(VI_ERROR_RSRC_BUSY),
    MV_VISA_ERROR_ROW(VI_ERROR_NSUP_WIDTH),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_PARAMETER),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_PROT),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_SIZE),
    MV_VISA_ERROR_ROW(VI_ERROR_WINDOW_MAPPED),
    MV_VISA_ERROR_ROW(VI_ERROR_NIMPL_OPER),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_LENGTH),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_MODE),
    MV_VISA_ERROR_ROW(VI_ERROR_SESN_NLOCKED),
    MV_VISA_ERROR_ROW(VI_ERROR_MEM_NSHARED),
    MV_VISA_ERROR_ROW(VI_ERROR_LIBRARY_NFOUND),
    MV_VISA_ERROR_ROW(VI_ERROR_NSUP_INTR),
    MV_VISA_ERROR_ROW(VI_ERROR_INV_LINE),
    MV_VISA_ERROR_ROW(VI_ERROR_FILE_ACCESS),
    MV_VISA_ERROR_ROW(VI_ERROR_FILE_IO),
    MV_VISA_ERROR_ROW(VI_ERROR_NSUP_LINE),
    MV_VISA_ERROR_ROW(VI_ERROR_NSUP_MECH),
    MV_VISA_ERROR_ROW(VI_ERROR_INTF_NUM_NCONFIG),
    MV_VISA_ERROR_ROW(VI_ERROR_CONN_LOST),
    MV_VISA_ERROR_ROW(VI_ERROR_MACHINE_NAVAIL),
    MV_VISA_ERROR_ROW(VI_ERROR_NPERMISSION),
    MV_GENERATOR_ERROR_ROW(CANNOT_RECOVER),
    MV_GENERATOR_ERROR_ROW(INSTRUMENT_STATUS),
    MV_GENERATOR_ERROR_ROW(CANNOT_OPEN_FILE),
    MV_GENERATOR_ERROR_ROW(READING_FILE),
    MV_GENERATOR_ERROR_ROW(WRITING_FILE),
    MV_GENERATOR_ERROR_ROW(INVALID_PATHNAME),
    MV_GENERATOR_ERROR_ROW(INVALID_ATTRIBUTE),
    MV_GENERATOR_ERROR_ROW(ATTR_NOT_WRITEABLE),
    MV_GENERATOR_ERROR_ROW(ATTR_NOT_READABLE),
    MV_GENERATOR_ERROR_ROW(INVALID_VALUE),
    MV_GENERATOR_ERROR_ROW(FUNCTION_NOT_SUPPORTED),
    MV_GENERATOR_ERROR_ROW(ATTRIBUTE_NOT_SUPPORTED),
    MV_GENERATOR_ERROR_ROW(VALUE_NOT_SUPPORTED),
    MV_GENERATOR_ERROR_ROW(TYPES_DO_NOT_MATCH),
    MV_GENERATOR_ERROR_ROW(NOT_INITIALIZED),
    MV_GENERATOR_ERROR_ROW(UNKNOWN_CHANNEL_NAME),
    MV_GENERATOR_ERROR_ROW(TOO_MANY_OPEN_FILES),
    MV_GENERATOR_ERROR_ROW(CHANNEL_NAME_REQUIRED),
    MV_GENERATOR_ERROR_ROW(CHANNEL_NAME_NOT_ALLOWED),
    MV_GENERATOR_ERROR_ROW(MISSING_OPTION_NAME),
    MV_GENERATOR_ERROR_ROW(MISSING_OPTION_VALUE),
    MV_GENERATOR_ERROR_ROW(BAD_OPTION_NAME),
    MV_GENERATOR_ERROR_ROW(BAD_OPTION_VALUE),
    MV_GENERATOR_ERROR_ROW(OUT_OF_MEMORY),
    MV_GENERATOR_ERROR_ROW(OPERATION_PENDING),
    MV_GENERATOR_ERROR_ROW(NULL_POINTER),
    MV_GENERATOR_ERROR_ROW(UNEXPECTED_RESPONSE),
    MV_GENERATOR_ERROR_ROW(FILE_NOT_FOUND),
    MV_GENERATOR_ERROR_ROW(INVALID_FILE_FORMAT),
    MV_GENERATOR_ERROR_ROW(STATUS_NOT_AVAILABLE),
    MV_GENERATOR_ERROR_ROW(ID_QUERY_FAILED),
    MV_GENERATOR_ERROR_ROW(RESET_FAILED),
    MV_GENERATOR_ERROR_ROW(RESOURCE_UNKNOWN),
    MV_GENERATOR_ERROR_ROW(CANNOT_CHANGE_SIMULATION_STATE),
    MV_GENERATOR_ERROR_ROW(INVALID_NUMBER_OF_LEVELS_IN_SELECTOR),
    MV_GENERATOR_ERROR_ROW(INVALID_RANGE_IN_SELECTOR),
    MV_GENERATOR_ERROR_ROW(UNKNOWN_NAME_IN_SELECTOR),
    MV_GENERATOR_ERROR_ROW(BADLY_FORMED_SELECTOR),
    MV_STATUS_ROW(MVG4_UNKNOWN_PHYSICAL_IDENTIFIER, "ERROR: UNKNOWN_PHYSICAL_IDENTIFIER."),
    MV_GENERATOR_WARNING_ROW(NSUP_ID_QUERY),
    MV_GENERATOR_WARNING_ROW(NSUP_RESET),
    MV_GENERATOR_WARNING_ROW(NSUP_SELF_TEST),
    MV_GENERATOR_WARNING_ROW(NSUP_ERROR_QUERY),
    MV_GENERATOR_WARNING_ROW(NSUP_REV_QUERY),
    MV_MICROCONTROLLER_ERROR_ROW(FPGA_CONFIG_FAILURE),
    MV_MICROCONTROLLER_ERROR_ROW(FPGA_LOADING_TIMEOUT),
    MV_MICROCONTROLLER_ERROR_ROW(FPGA_LOAD_INIT_ERROR),
    MV_MICROCONTROLLER_ERROR_ROW(FPGA_LOAD_DONE_ERROR),
    MV_MICROCONTROLLER_ERROR_ROW(FLASH_INIT_FAILURE),
    MV_MICROCONTROLLER_ERROR_ROW(FLASH_RBN_ERROR),
    MV_MICROCONTROLLER_ERROR_ROW(IDENTIFICATION_ABSENT),
    MV_MICROCONTROLLER_ERROR_ROW(IDENTIFICATION_SIZE),
    MV_MICROCONTROLLER_ERROR_ROW(FLASH_DEVICE_ERROR),
    MV_MICROCONTROLLER_ERROR_ROW(FLASH_NOT_READY),
    MV_MICROCONTROLLER_ERROR_ROW(FLASH_TIMEOUT),
    MV_MICROCONTROLLER_ERROR_ROW(FLASH_FAILED_STATE),
    MV_MICROCONTROLLER_ERROR_ROW(FLASH_WRONG_ID),
    MV_MICROCONTROLLER_ERROR_ROW(FLASH_MODE),
    MV_MICROCONTROLLER_ERROR_ROW(FLASH_INVALID_AREA),
    MV_MICROCONTROLLER_ERROR_ROW(FLASH_READ_ERROR),
    MV_MICROCONTROLLER_ERROR_ROW(FLASH_BAD_BLOCK),
    MV_MICROCONTROLLER_ERROR_ROW(FRT1066_LOOKUP_TABLE),
    MV_MICROCONTROLLER_ERROR_ROW(FRT1066_LOOKUP_BUSY),
    MV_MICROCONTROLLER_ERROR_ROW(FRT1066_LOOKUP_STILL_BUSY),
    MV_MICROCONTROLLER_ERROR_ROW(FRT1066_FIR_BUSY),
    MV_MICROCONTROLLER_ERROR_ROW(FRT1066_FIR_STILL_BUSY),
    MV_MICROCONTROLLER_ERROR_ROW(FRT1066_FIR_NO_COEFFICIENTS),
    MV_MICROCONTROLLER_ERROR_ROW(FRT1066_FIR_COUNT),
    MV_MICROCONTROLLER_ERROR_ROW(FRT1066_FIR_ID),
    MV_MICROCONTROLLER_ERROR_ROW(FRT1066_CLOCK_MODE),
    MV_MICROCONTROLLER_ERROR_ROW(FRT1066_EEPROM_NODATA),
    MV_MICROCONTROLLER_ERROR_ROW(FRT1066_BAD_ARGUMENT),
    MV_MICROCONTROLLER_ERROR_ROW(EEPROM_INVALID_ADDRESS),
    MV_MICROCONTROLLER_ERROR_ROW(EEPROM_INVALID_SIZE),
    MV_MICROCONTROLLER_ERROR_ROW(EEPROM_WRITE_TIMEOUT),
    MV_MICROCONTROLLER_ERROR_ROW(FRT9566_BAD_ARGUMENT),
    MV_MICROCONTROLLER_ERROR_ROW(FRT9566_EEPROM_NODATA),
    MV_MICROCONTROLLER_ERROR_ROW(FRT9566_CLEAR_ADC),
    MV_MICROCONTROLLER_ERROR_ROW(FRT9566_INPUT_FIFO),
    MV_MICROCONTROLLER_ERROR_ROW(FRT9566_OUTPUT_FIFO),
    MV_MICROCONTROLLER_ERROR_ROW(FRT9566_TIMEBASE),
    MV_MICROCONTROLLER_ERROR_ROW(FRT9566_FRAME_PATTERN),
    MV_MICROCONTROLLER_ERROR_ROW(VME_INTERRUPT_FAILURE),
    MV_MICROCONTROLLER_ERROR_ROW(VME_INTERRUPT_TIMEOUT),
    MV_STATUS_ROW(MORVANE_WARN_SETUP_ADAPTED, "WARNING: Parameter has been adapted"),
    MV_STATUS_ROW(MORVANE_WARN_READPARA_NBRSEG_ADAPTED, "WARNING: Nbr segments has been adapted"),
    MV_STATUS_ROW(MORVANE_WARN_READPARA_NBRSAMP_ADAPTED, "WARNING: Nbr samples has been adapted"),
    MV_STATUS_ROW(MORVANE_WARN_NOT_CALIBRATED, "WARNING: Not calibrated"),
    MV_STATUS_ROW(MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED, "WARNING: Actual data size adapted"),
    MV_STATUS_ROW(MORVANE_WARN_UNEXPECTED_TRIGGER, "WARNING: An unexpected trigger has occurred"),
    MV_STATUS_ROW(MORVANE_WARN_READPARA_FLAGS_ADAPTED, "WARNING: Flags has been adapted"),
    MV_STATUS_ROW(MORVANE_WARN_SIMOPTION_STRING_UNKNOWN,
                  "WARNING: One or more simulation option string is unknown"),
    MV_STATUS_ROW(MORVANE_WARN_INSTRUMENT_IN_USE, "WARNING: The instrument is still used by another thread"),
    MV_STATUS_ROW(MORVANE_WARN_HARDWARE_TIMEOUT, "WARNING: Acquisition terminated due to hardware timeout"),
    MV_STATUS_ROW(MORVANE_WARN_RESET_IGNORED,
                  "WARNING: Device was not reset because the acquisition is locked"),
    MV_STATUS_ROW(MORVANE_WARN_SELFCHECK_MEMORY, "WARNING: External Memory self-check failed"),
    MV_STATUS_ROW(MORVANE_WARN_CLOCK_SOURCE, "WARNING: No clock source detected"),
    MV_STATUS_ROW(MORVANE_WARN_NUMERIC_OVERFLOW,
                  "WARNING: A value was too large to be represented in the requested data type"),
    MV_STATUS_ROW(MORVANE_ERROR_FILE_NOT_FOUND, "ERROR: File was not found"),
    MV_STATUS_ROW(MORVANE_ERROR_PATH_NOT_FOUND, "ERROR: Path was not found"),
    MV_STATUS_ROW(MORVANE_ERROR_INVALID_CHARS_IN_PATH,
                  "ERROR: Path or filename contains invalid character(s)"),
    MV_STATUS_ROW(MORVANE_ERROR_INVALID_HANDLE, "ERROR: Invalid Handle"),
    MV_STATUS_ROW(MORVANE_ERROR_NOT_SUPPORTED, "ERROR: Not supported"),
    MV_STATUS_ROW(MORVANE_ERROR_INVALID_WINDOWS_PARAM, "ERROR: Invalid Windows Parameter"),
    MV_STATUS_ROW(MORVANE_ERROR_NO_DATA, "ERROR: No Data available"),
    MV_STATUS_ROW(MORVANE_ERROR_NO_ACCESS, "ERROR: No Access"),
    MV_STATUS_ROW(MORVANE_ERROR_BUFFER_OVERFLOW, "ERROR: Supplied Buffer too small"),
    MV_STATUS_ROW(MORVANE_ERROR_BUFFER_NOT_64BITS_ALIGNED, "ERROR: Supplied Buffer is not 64 bits aligned"),
    MV_STATUS_ROW(MORVANE_ERROR_BUFFER_NOT_32BITS_ALIGNED, "ERROR: Supplied Buffer is not 32 bits aligned"),
    MV_STATUS_ROW(MORVANE_ERROR_CAL_FILE_CORRUPTED, "ERROR: Calibration values file is corrupted"),
    MV_STATUS_ROW(MORVANE_ERROR_CAL_FILE_VERSION, "ERROR: Calibration values file version is not supported"),
    MV_STATUS_ROW(MORVANE_ERROR_CAL_FILE_SERIAL, "ERROR: Calibration values file does not correspond with "
                                                 "the connected module or ZKBus modules order has changed"),
    MV_STATUS_ROW(MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS,
                  "ERROR: Calibration values buffer end is reached. No read possible"),
    MV_STATUS_ROW(MORVANE_ERROR_ALREADY_OPEN, "ERROR: File already open"),
    MV_STATUS_ROW(MORVANE_ERROR_SETUP_NOT_AVAILABLE, "ERROR: Setup Value not available"),
    MV_STATUS_ROW(MORVANE_ERROR_IO_WRITE, "ERROR: An I/O write operation has failed"),
    MV_STATUS_ROW(MORVANE_ERROR_IO_READ, "ERROR: An I/O read operation has failed."),
    MV_STATUS_ROW(MORVANE_ERROR_IO_DEVICE_OFF, "ERROR: System put the device Off."),
    MV_STATUS_ROW(MORVANE_ERROR_IO_VME_CONFIG, "ERROR: Configuration of the VME bus fails."),
    MV_STATUS_ROW(MORVANE_ERROR_IO_VME_ACCESS, "ERROR: Read or Write access to the VME bus fails."),
    MV_STATUS_ROW(MORVANE_ERROR_INTERNAL_DEVICENO_INVALID, "ERROR: Invalid Internal Device Number"),
    MV_STATUS_ROW(MORVANE_ERROR_TOO_MANY_DEVICES, "ERROR: Too many Devices declared"),
    MV_STATUS_ROW(MORVANE_ERROR_EEPROM_DATA_INVALID, "ERROR: Device EEPROM data corrupted"),
    MV_STATUS_ROW(MORVANE_ERROR_INIT_STRING_INVALID, "ERROR: Initialization String invalid"),
    MV_STATUS_ROW(MORVANE_ERROR_INSTRUMENT_NOT_FOUND, "ERROR: Requested Instrument not found"),
    MV_STATUS_ROW(MORVANE_ERROR_INSTRUMENT_RUNNING, "ERROR: Instrument running"),
    MV_STATUS_ROW(MORVANE_ERROR_INSTRUMENT_STOPPED, "ERROR: Instrument already stopped"),
    MV_STATUS_ROW(MORVANE_ERROR_MODULES_NOT_ON_SAME_BUS, "ERROR: ZKBus Candidate Modules not on same bus"),
    MV_STATUS_ROW(MORVANE_ERROR_NOT_ENOUGH_DEVICES, "ERROR: Not enough Devices for ZKBus combination"),
    MV_STATUS_ROW(MORVANE_ERROR_NO_MASTER_DEVICE, "ERROR: No Master Device for ZKBus combination"),
    MV_STATUS_ROW(MORVANE_ERROR_PARAM_STRING_INVALID, "ERROR: Parameter String invalid"),
    MV_STATUS_ROW(MORVANE_ERROR_COULD_NOT_CALIBRATE, "ERROR: Could not calibrate"),
    MV_STATUS_ROW(MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL, "ERROR: Cannot read waveforms from this channel"),
    MV_STATUS_ROW(MORVANE_ERROR_PRETRIGGER_STILL_RUNNING,
                  "ERROR: Force trigger occurs while pretrigger still running"),
    MV_STATUS_ROW(MORVANE_ERROR_CALIBRATION_FAILED, "ERROR: Calibration has failed"),
    MV_STATUS_ROW(MORVANE_ERROR_MODULES_NOT_CONTIGUOUS,
                  "ERROR: Modules are not contiguous in ZKBus combination"),
    MV_STATUS_ROW(MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED, "ERROR: Instrument acquisition mode is locked"),
    MV_STATUS_ROW(MORVANE_ERROR_INSTRUMENT_ACQ_NOT_LOCKED,
                  "ERROR: Instrument acquisition mode is NOT locked"),
    MV_STATUS_ROW(MORVANE_ERROR_EEPROM2_DATA_INVALID, "ERROR: Device EEPROM 2 data corrupted"),
    MV_STATUS_ROW(MORVANE_ERROR_INSTRUMENT_IN_USE, "ERROR: The instrument is still used by another thread"),
    MV_STATUS_ROW(MORVANE_ERROR_MEZZIO_IN_USE, "ERROR: The Mezzanine IO is in use"),
    MV_STATUS_ROW(MORVANE_ERROR_MEZZIO_ACQ_TIMEOUT, "ERROR: Mezzanine IO Acquisition timeout"),
    MV_STATUS_ROW(MORVANE_ERROR_DEVICE_ALREADY_OPEN, "ERROR: The device is already open by another process"),
    MV_STATUS_ROW(MORVANE_ERROR_EEPROM_CRC_FAILED, "ERROR: Device EEPROM CRC failed"),
    MV_STATUS_ROW(MORVANE_ERROR_INSTRUMENT_SUSPENDED,
                  "ERROR: Instrument suspended, it must be resumed to be used"),
    MV_STATUS_ROW(MORVANE_ERROR_INCOMPATIBLE_MODE,
                  "ERROR: This function cannot be called with the currently selected mode"),
    MV_STATUS_ROW(MORVANE_ERROR_INVALID_GEOMAP_FILE, "ERROR: 'MorGeo.map' file is invalid or corrupted"),
    MV_STATUS_ROW(MORVANE_ERROR_ACQ_TIMEOUT, "ERROR: Acquisition timeout"),
    MV_STATUS_ROW(MORVANE_ERROR_OVERLOAD, "ERROR: Overload detected"),
    MV_STATUS_ROW(MORVANE_ERROR_PROC_TIMEOUT, "ERROR: Processing timeout"),
    MV_STATUS_ROW(MORVANE_ERROR_LOAD_TIMEOUT, "ERROR: Logic Device Load timeout"),
    MV_STATUS_ROW(MORVANE_ERROR_READ_TIMEOUT, "ERROR: Waveform Read timeout"),
    MV_STATUS_ROW(MORVANE_ERROR_INTERRUPTED, "ERROR: The call was interrupted by a signal"),
    MV_STATUS_ROW(MORVANE_ERROR_WAIT_TIMEOUT, "ERROR: Wait timeout expired but acquisition not finished"),
    MV_STATUS_ROW(MORVANE_ERROR_CLOCK_SOURCE, "ERROR: No clock source detected"),
    MV_STATUS_ROW(MORVANE_ERROR_OPERATION_CANCELLED, "ERROR: Operation cancelled"),
    MV_STATUS_ROW(MORVANE_ERROR_FPGA_1_LOAD, "ERROR: FPGA 1 load failed (no done signal)"),
    MV_STATUS_ROW(MORVANE_ERROR_FPGA_2_LOAD, "ERROR: FPGA 2 load failed (no done signal)"),
    MV_STATUS_ROW(MORVANE_ERROR_FPGA_3_LOAD, "ERROR: FPGA 3 load failed (no done signal)"),
    MV_STATUS_ROW(MORVANE_ERROR_FPGA_4_LOAD, "ERROR: FPGA 4 load failed (no done signal)"),
    MV_STATUS_ROW(MORVANE_ERROR_FPGA_5_LOAD, "ERROR: FPGA 5 load failed (no done signal)"),
    MV_STATUS_ROW(MORVANE_ERROR_FPGA_6_LOAD, "ERROR: FPGA 6 load failed (no done signal)"),
    MV_STATUS_ROW(MORVANE_ERROR_FPGA_7_LOAD, "ERROR: FPGA 7 load failed (no done signal)"),
    MV_STATUS_ROW(MORVANE_ERROR_FPGA_8_LOAD, "ERROR: FPGA 8 load failed (no done signal)"),
    MV_STATUS_ROW(MORVANE_ERROR_FIRMWARE_NOT_SUPPORTED,
                  "ERROR: The firmware is not supported with this module or driver"),
    MV_STATUS_ROW(MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_INIT,
                  "ERROR: FPGA 1 load from flash failed (no init signal)"),
    MV_STATUS_ROW(MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_DONE,
                  "ERROR: FPGA 1 load from flash failed (no done signal)"),
    MV_STATUS_ROW(MORVANE_ERROR_FPGA_2_FLASHLOAD_NO_INIT,
                  "ERROR: FPGA 2 load from flash failed (no init signal)"),
    MV_STATUS_ROW(MORVANE_ERROR_FPGA_2_FLASHLOAD_NO_DONE,
                  "ERROR: FPGA 2 load from flash failed (no done signal)"),
    MV_STATUS_ROW(MORVANE_ERROR_SELFCHECK_MEMORY, "ERROR: External Memory self-check failed"),
    MV_STATUS_ROW(MORVANE_ERROR_SELFCHECK_DAC, "ERROR: DAC self-check failed"),
    MV_STATUS_ROW(MORVANE_ERROR_SELFCHECK_RAMP, "ERROR: Ramp compare self-check failed"),
    MV_STATUS_ROW(MORVANE_ERROR_SELFCHECK_PCIE_LINK,
                  "ERROR: PCI Express link status register self-check failed (Link Training Error)"),
    MV_STATUS_ROW(MORVANE_ERROR_SELFCHECK_PCIE_DEVICE,
                  "ERROR: PCI Express device status register self-check failed (Fatal Error Detected)"),
    MV_STATUS_ROW(MORVANE_ERROR_FLASH_ACCESS_TIMEOUT, "ERROR: Flash device access timeout"),
    MV_STATUS_ROW(MORVANE_ERROR_FLASH_FAILURE, "ERROR: Flash device hardware failure"),
    MV_STATUS_ROW(MORVANE_ERROR_FLASH_READ, "ERROR: Flash device read error"),
    MV_STATUS_ROW(MORVANE_ERROR_FLASH_WRITE, "ERROR: Flash device write error"),
    MV_STATUS_ROW(MORVANE_ERROR_FLASH_EMPTY, "ERROR: Flash is empty"),
    MV_STATUS_ROW(MORVANE_ERROR_ATTR_NOT_FOUND, "ERROR: Attribute name not found in list"),
    MV_STATUS_ROW(MORVANE_ERROR_ATTR_WRONG_TYPE, "ERROR: Attribute exists but is not of the requested type"),
    MV_STATUS_ROW(MORVANE_ERROR_ATTR_IS_READ_ONLY, "ERROR: Attribute is read-only, its value cannot be set"),
    MV_STATUS_ROW(MORVANE_ERROR_ATTR_IS_WRITE_ONLY,
                  "ERROR: Attribute is write-only, its value cannot be read"),
    MV_STATUS_ROW(MORVANE_ERROR_ATTR_ALREADY_DEFINED,
                  "ERROR: Attribute function or value has already been set"),
    MV_STATUS_ROW(MORVANE_ERROR_ATTR_IS_LOCKED, "ERROR: Attribute is locked"),
    MV_STATUS_ROW(MORVANE_ERROR_ATTR_INVALID_VALUE, "ERROR: Invalid attribute value"),
    MV_STATUS_ROW(MORVANE_ERROR_ATTR_CALLBACK_STATUS, "ERROR: Attribute callback returned negative status"),
    MV_STATUS_ROW(MORVANE_ERROR_ATTR_CALLBACK_EXCEPTION, "ERROR: Attribute callback raised an exception"),
    MV_STATUS_ROW(MORVANE_ERROR_KERNEL_VERSION, "ERROR: Current Kernel mode driver is not compatible"),
    MV_STATUS_ROW(MORVANE_ERROR_UNKNOWN_ERROR, "ERROR: This error code is unknown"),
    MV_STATUS_ROW(MORVANE_ERROR_OTHER_WINDOWS_ERROR, "ERROR: Other Windows Error"),
    MV_STATUS_ROW(MORVANE_ERROR_VISA_DLL_NOT_FOUND, "ERROR: 'visa32.dll' not found or not compatible"),
    MV_STATUS_ROW(MORVANE_ERROR_OUT_OF_MEMORY, "ERROR: System is running out of memory"),
    MV_STATUS_ROW(MORVANE_ERROR_UNSUPPORTED_DEVICE, "ERROR: Device not supported by this driver version"),
    MV_STATUS_ROW(MORVANE_ERROR_VME_SBS_DLL_LOAD,
                  "ERROR: VME SBS library file 'bit3_984.dll' was found but loading failed"),
    MV_STATUS_ROW(MORVANE_ERROR_PARAMETER9, "ERROR: Parameter 9 invalid or out of range"),
    MV_STATUS_ROW(MORVANE_ERROR_PARAMETER10, "ERROR: Parameter 10 invalid or out of range"),
    MV_STATUS_ROW(MORVANE_ERROR_PARAMETER11, "ERROR: Parameter 11 invalid or out of range"),
    MV_STATUS_ROW(MORVANE_ERROR_PARAMETER12, "ERROR: Parameter 12 invalid or out of range"),
    MV_STATUS_ROW(MORVANE_ERROR_PARAMETER13, "ERROR: Parameter 13 invalid or out of range"),
    MV_STATUS_ROW(MORVANE_ERROR_PARAMETER14, "ERROR: Parameter 14 invalid or out of range"),
    MV_STATUS_ROW(MORVANE_ERROR_PARAMETER15, "ERROR: Parameter 15 invalid or out of range"),
    MV_STATUS_ROW(MORVANE_ERROR_NBR_SEG, "ERROR MvReadParameters: Invalid number of segments"),
    MV_STATUS_ROW(MORVANE_ERROR_NBR_SAMPLE, "ERROR MvReadParameters: Invalid number of samples"),
    MV_STATUS_ROW(MORVANE_ERROR_DATA_ARRAY, "ERROR MvReadParameters: Invalid dataArraySize"),
    MV_STATUS_ROW(MORVANE_ERROR_SEG_DESC_ARRAY, "ERROR MvReadParameters: Invalid segDescArraySize"),
    MV_STATUS_ROW(MORVANE_ERROR_FIRST_SEG, "ERROR MvReadParameters: Invalid first segment"),
    MV_STATUS_ROW(MORVANE_ERROR_SEG_OFF, "ERROR MvReadParameters: Invalid segment offset"),
    MV_STATUS_ROW(MORVANE_ERROR_FIRST_SAMPLE, "ERROR MvReadParameters: Invalid first sample"),
    MV_STATUS_ROW(MORVANE_ERROR_DATATYPE, "ERROR MvReadParameters: Invalid data type"),
    MV_STATUS_ROW(MORVANE_ERROR_READMODE, "ERROR MvReadParameters: Invalid read mode"),
    MV_STATUS_ROW(MORVANE_ERROR_VM_FILE_EXTENSION,
                  "ERROR: VM file extension is NOT recognised (must be *.sfv or *.vme)"),
    MV_STATUS_ROW(MORVANE_ERROR_VM_FILE_VERSION, "ERROR: VM file version NOT supported"),
    MV_STATUS_ROW(MORVANE_ERROR_VM_FILE_READ, "ERROR: VM file read"),
    MV_STATUS_ROW(MORVANE_ERROR_VM_FILE_INVALID, "ERROR: VM file invalid or corrupted"),
    MV_STATUS_ROW(MORVANE_ERROR_VM_VERIFICATION, "ERROR: VM write verification failed"),
    MV_STATUS_ROW(MORVANE_ERROR_VM_CRC, "ERROR: VM file CRC failed"),
    MV_STATUS_ROW(MORVANE_ERROR_HW_FAILURE, "ERROR: Hardware failure detected"),
    MV_STATUS_ROW(MORVANE_ERROR_HW_FAILURE_CH1, "ERROR: Hardware failure on channel 1 detected"),
    MV_STATUS_ROW(MORVANE_ERROR_HW_FAILURE_CH2, "ERROR: Hardware failure on channel 2 detected"),
    MV_STATUS_ROW(MORVANE_ERROR_HW_FAILURE_CH3, "ERROR: Hardware failure on channel 3 detected"),
    MV_STATUS_ROW(MORVANE_ERROR_HW_FAILURE_CH4, "ERROR: Hardware failure on channel 4 detected"),
    MV_STATUS_ROW(MORVANE_ERROR_HW_FAILURE_CH5, "ERROR: Hardware failure on channel 5 detected"),
    MV_STATUS_ROW(MORVANE_ERROR_HW_FAILURE_CH6, "ERROR: Hardware failure on channel 6 detected"),
    MV_STATUS_ROW(MORVANE_ERROR_HW_FAILURE_CH7, "ERROR: Hardware failure on channel 7 detected"),
    MV_STATUS_ROW(MORVANE_ERROR_HW_FAILURE_CH8, "ERROR: Hardware failure on channel 8 detected"),
    MV_STATUS_ROW(MORVANE_ERROR_HW_FAILURE_EXT1, "ERROR: Hardware failure on external 1 detected"),
    MV_STATUS_ROW(MORVANE_ERROR_TOR_T0_ADJUSTMENT,
                  "ERROR: A required TOR trigger delay adjustment has failed"),
    MV_STATUS_ROW(MORVANE_ERROR_TOR_ADC_ADJUSTMENT, "ERROR: A required TOR to ADC adjustment has failed"),
    MV_STATUS_ROW(MORVANE_ERROR_TOR_RESYNC_ADJUSTMENT, "ERROR: A required TOR resync adjustment has failed"),
};

#undef MV_STATUS_ROW
#undef MV_VISA_SUCCESS_ROW
#undef MV_VISA_WARNING_ROW
#undef MV_VISA_ERROR_ROW
#undef MV_GENERATOR_ERROR_ROW
#undef MV_GENERATOR_WARNING_ROW
#undef MV_MICROCONTROLLER_ERROR_ROW

namespace {

using StatusIndexByCode = std::map<int32_t, const DDrStatus::StatusString*>;

StatusIndexByCode BuildStatusIndex()
{
    StatusIndexByCode index;
    for (const DDrStatus::StatusString& row : DDrStatus::s_statusStrings) {
        if (row.name == nullptr) {
            break;
        }
        index[row.code] = &row;
    }
    return index;
}

// Built on first use so that a look-up made before the device layer exists
// still finds every code; the initialisation of a local static is thread-safe.
// Never destroyed by exit (an unload deletes it): an in-process server's
// machine threads still look codes up while exit() runs the destructors of
// statics.
const StatusIndexByCode& StatusIndex()
{
    static const StatusIndexByCode& index = UTlKeptTable::Make<StatusIndexByCode>(BuildStatusIndex());
    return index;
}

constexpr uint32_t StatusWorkBufferSize = 256;
constexpr uint32_t DescriptionBufferSize = 512;

} // namespace

void DDrStatus::Set(int32_t code, bool criticalRequest)
{
    if (code == m_code && criticalRequest == m_criticalRequest) {
        return;
    }
    m_code = code;
    m_criticalRequest = criticalRequest;
    if (code == 0) {
        m_severity = 0;
    } else if (IsCriticalError(code, criticalRequest)) {
        m_severity = 3;
    } else if (code < 0) {
        m_severity = 2;
    } else {
        m_severity = 1;
    }
}

void DDrStatus::Reset()
{
    m_code = 0;
    m_severity = 0;
}

std::string DDrStatus::GetString() const
{
    return GetStatusString(m_code);
}

// Some C functions write the line outside the frame that turns a failed
// allocation into a status, and inside it a line that failed would turn the
// answer it reports into one of running out of memory: a line that finds no
// memory is left out, and the call answers for itself.
int32_t DDrStatus::DDrLogApi_status() const
{
    try {
        if (m_code != 0 && DDrLogRoute::IsApiCallLogEnabled()) {
            char description[DescriptionBufferSize] = "";
            GetStatusDescription(m_code, description, sizeof description);
            DDrLogRoute::Api(-1, "Previous API call returned a non 0 value: 0x%x (%s)\n",
                             static_cast<uint32_t>(m_code), description);
        }
    } catch (const std::bad_alloc&) {
    }
    return m_code;
}

bool DDrStatus::IsCriticalError(int32_t code, bool criticalRequest)
{
    switch (code) {
    case MORVANE_ERROR_NOT_SUPPORTED:
    case MORVANE_ERROR_INTERNAL_DEVICENO_INVALID:
    case MORVANE_ERROR_TOO_MANY_DEVICES:
    case MORVANE_ERROR_EEPROM_DATA_INVALID:
    case MORVANE_ERROR_INIT_STRING_INVALID:
    case MORVANE_ERROR_INSTRUMENT_NOT_FOUND:
    case MORVANE_ERROR_MODULES_NOT_ON_SAME_BUS:
    case MORVANE_ERROR_NOT_ENOUGH_DEVICES:
    case MORVANE_ERROR_NO_MASTER_DEVICE:
    case MORVANE_ERROR_MODULES_NOT_CONTIGUOUS:
    case MORVANE_ERROR_DEVICE_ALREADY_OPEN:
    case MORVANE_ERROR_EEPROM_CRC_FAILED:
    case MORVANE_ERROR_KERNEL_VERSION:
    case MORVANE_ERROR_UNSUPPORTED_DEVICE:
        return true;
    case MORVANE_ERROR_FILE_NOT_FOUND:
    case MORVANE_ERROR_FPGA_1_LOAD:
    case MORVANE_ERROR_FPGA_2_LOAD:
    case MORVANE_ERROR_FPGA_3_LOAD:
    case MORVANE_ERROR_FPGA_4_LOAD:
    case MORVANE_ERROR_FPGA_5_LOAD:
    case MORVANE_ERROR_FPGA_6_LOAD:
    case MORVANE_ERROR_FPGA_7_LOAD:
    case MORVANE_ERROR_FPGA_8_LOAD:
        return criticalRequest;
    default:
        return false;
    }
}

void DDrStatus::InitStatics()
{
    StatusIndex();
}

int32_t DDrStatus::GetStatusCode(const char* name)
{
    if (name == nullptr) {
        return MORVANE_ERROR_UNKNOWN_ERROR;
    }
    for (const StatusString& row : s_statusStrings) {
        if (row.name == nullptr) {
            break;
        }
        if (std::strcmp(row.name, name) == 0) {
            return row.code;
        }
    }
    return MORVANE_ERROR_UNKNOWN_ERROR;
}

int32_t DDrStatus::GetStatus(bool describe, int32_t code, char* buffer, uint32_t size)
{
    const StatusIndexByCode& index = StatusIndex();
    const auto found = index.find(code);
    if (found != index.end()) {
        const StatusString& row = *found->second;
        return UTlFunc::ClipStringIntoChar(buffer, size, describe ? row.message : row.name);
    }
    char unknown[StatusWorkBufferSize];
    std::snprintf(unknown, sizeof unknown, "Unknown Error 0x%08X", static_cast<uint32_t>(code));
    UTlFunc::ClipStringIntoChar(buffer, size, unknown);
    return MORVANE_ERROR_UNKNOWN_ERROR;
}

std::string DDrStatus::GetStatusString(int32_t code)
{
    char name[512];
    GetStatus(false, code, name, sizeof name);
    return name;
}

int32_t DDrStatus::GetStatusDescription(int32_t code, char* buffer, uint32_t size)
{
    char message[StatusWorkBufferSize];
    GetStatus(true, code, message, sizeof message);
    std::string description = message;
    if (code != 0 && code == UTlFile::GlobalGetLastErrorAsMorvaneError()) {
        std::string systemText;
        description += ' ';
        description += UTlFile::GetLastErrorAsString(systemText);
    }
    return UTlFunc::ClipStringIntoChar(buffer, size, description);
}
