#include "DDrStatus.h"

#include "MvStatusCodes.h"
#include "UTlFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <set>
#include <string>

namespace {

struct ExpectedStatusRow
{
    uint32_t code;
    const char* name;
    const char* message;
};

// The status table as the users of the error-message functions know it,
// written out independently of the library's own table and of the header.
const ExpectedStatusRow ExpectedStatusTable[] = {
    {0x00000000u, "VI_SUCCESS", "Operation Succeeded"},
    {0x3FFF0002u, "VI_SUCCESS_EVENT_EN", "VISA Success: VI_SUCCESS_EVENT_EN"},
    {0x3FFF0003u, "VI_SUCCESS_EVENT_DIS", "VISA Success: VI_SUCCESS_EVENT_DIS"},
    {0x3FFF0004u, "VI_SUCCESS_QUEUE_EMPTY", "VISA Success: VI_SUCCESS_QUEUE_EMPTY"},
    {0x3FFF0005u, "VI_SUCCESS_TERM_CHAR", "VISA Success: VI_SUCCESS_TERM_CHAR"},
    {0x3FFF0006u, "VI_SUCCESS_MAX_CNT", "Operation Succeeded, but more data might be available."},
    {0x3FFF007Du, "VI_SUCCESS_DEV_NPRESENT", "VISA Success: VI_SUCCESS_DEV_NPRESENT"},
    {0x3FFF007Eu, "VI_SUCCESS_TRIG_MAPPED", "VISA Success: VI_SUCCESS_TRIG_MAPPED"},
    {0x3FFF0080u, "VI_SUCCESS_QUEUE_NEMPTY", "VISA Success: VI_SUCCESS_QUEUE_NEMPTY"},
    {0x3FFF0098u, "VI_SUCCESS_NCHAIN", "VISA Success: VI_SUCCESS_NCHAIN"},
    {0x3FFF0099u, "VI_SUCCESS_NESTED_SHARED", "VISA Success: VI_SUCCESS_NESTED_SHARED"},
    {0x3FFF009Au, "VI_SUCCESS_NESTED_EXCLUSIVE", "VISA Success: VI_SUCCESS_NESTED_EXCLUSIVE"},
    {0x3FFF009Bu, "VI_SUCCESS_SYNC", "VISA Success: VI_SUCCESS_SYNC"},
    {0x3FFF000Cu, "VI_WARN_QUEUE_OVERFLOW", "VISA Warning: VI_WARN_QUEUE_OVERFLOW"},
    {0x3FFF0077u, "VI_WARN_CONFIG_NLOADED", "VISA Warning: VI_WARN_CONFIG_NLOADED"},
    {0x3FFF0082u, "VI_WARN_NULL_OBJECT", "VISA Warning: VI_WARN_NULL_OBJECT"},
    {0x3FFF0084u, "VI_WARN_NSUP_ATTR_STATE", "VISA Warning: VI_WARN_NSUP_ATTR_STATE"},
    {0x3FFF0085u, "VI_WARN_UNKNOWN_STATUS", "VISA Warning: VI_WARN_UNKNOWN_STATUS"},
    {0x3FFF0088u, "VI_WARN_NSUP_BUF", "VISA Warning: VI_WARN_NSUP_BUF"},
    {0x3FFF00A9u, "VI_WARN_EXT_FUNC_NIMPL", "VISA Warning: VI_WARN_EXT_FUNC_NIMPL"},
    {0x3FFC0101u, "VI_WARN_NSUP_ID_QUERY", "WARNING: ID Query not supported"},
    {0x3FFC0102u, "VI_WARN_NSUP_RESET", "WARNING: Reset not supported"},
    {0x3FFC0103u, "VI_WARN_NSUP_SELF_TEST", "WARNING: Self-test not supported"},
    {0x3FFC0104u, "VI_WARN_NSUP_ERROR_QUERY", "WARNING: Error Query not supported"},
    {0x3FFC0105u, "VI_WARN_NSUP_REV_QUERY", "WARNING: Revision Query not supported"},
    {0xBFFC0001u, "VI_ERROR_PARAMETER1", "ERROR: Parameter 1 out of range"},
    {0xBFFC0002u, "VI_ERROR_PARAMETER2", "ERROR: Parameter 2 out of range"},
    {0xBFFC0003u, "VI_ERROR_PARAMETER3", "ERROR: Parameter 3 out of range"},
    {0xBFFC0004u, "VI_ERROR_PARAMETER4", "ERROR: Parameter 4 out of range"},
    {0xBFFC0005u, "VI_ERROR_PARAMETER5", "ERROR: Parameter 5 out of range"},
    {0xBFFC0006u, "VI_ERROR_PARAMETER6", "ERROR: Parameter 6 out of range"},
    {0xBFFC0007u, "VI_ERROR_PARAMETER7", "ERROR: Parameter 7 out of range"},
    {0xBFFC0008u, "VI_ERROR_PARAMETER8", "ERROR: Parameter 8 out of range"},
    {0xBFFC0011u, "VI_ERROR_FAIL_ID_QUERY", "ERROR: Identification query failed"},
    {0xBFFC0012u, "VI_ERROR_INV_RESPONSE", "ERROR: Invalid instrument response"},
    {0xBFFF0000u, "VI_ERROR_SYSTEM_ERROR", "VISA Error: VI_ERROR_SYSTEM_ERROR"},
    {0xBFFF000Eu, "VI_ERROR_INV_OBJECT", "VISA Error: VI_ERROR_INV_OBJECT"},
    {0xBFFF000Fu, "VI_ERROR_RSRC_LOCKED", "VISA Error: VI_ERROR_RSRC_LOCKED"},
    {0xBFFF0010u, "VI_ERROR_INV_EXPR", "VISA Error: VI_ERROR_INV_EXPR"},
    {0xBFFF0011u, "VI_ERROR_RSRC_NFOUND", "VISA Error: VI_ERROR_RSRC_NFOUND"},
    {0xBFFF0012u, "VI_ERROR_INV_RSRC_NAME", "VISA Error: VI_ERROR_INV_RSRC_NAME"},
    {0xBFFF0013u, "VI_ERROR_INV_ACC_MODE", "VISA Error: VI_ERROR_INV_ACC_MODE"},
    {0xBFFF0015u, "VI_ERROR_TMO", "VISA Error: VI_ERROR_TMO"},
    {0xBFFF0016u, "VI_ERROR_CLOSING_FAILED", "VISA Error: VI_ERROR_CLOSING_FAILED"},
    {0xBFFF001Bu, "VI_ERROR_INV_DEGREE", "VISA Error: VI_ERROR_INV_DEGREE"},
    {0xBFFF001Cu, "VI_ERROR_INV_JOB_ID", "VISA Error: VI_ERROR_INV_JOB_ID"},
    {0xBFFF001Du, "VI_ERROR_NSUP_ATTR", "VISA Error: VI_ERROR_NSUP_ATTR"},
    {0xBFFF001Eu, "VI_ERROR_NSUP_ATTR_STATE", "VISA Error: VI_ERROR_NSUP_ATTR_STATE"},
    {0xBFFF001Fu, "VI_ERROR_ATTR_READONLY", "VISA Error: VI_ERROR_ATTR_READONLY"},
    {0xBFFF0020u, "VI_ERROR_INV_LOCK_TYPE", "VISA Error: VI_ERROR_INV_LOCK_TYPE"},
    {0xBFFF0021u, "VI_ERROR_INV_ACCESS_KEY", "VISA Error: VI_ERROR_INV_ACCESS_KEY"},
    {0xBFFF0026u, "VI_ERROR_INV_EVENT", "VISA Error: VI_ERROR_INV_EVENT"},
    {0xBFFF0027u, "VI_ERROR_INV_MECH", "VISA Error: VI_ERROR_INV_MECH"},
    {0xBFFF0028u, "VI_ERROR_HNDLR_NINSTALLED", "VISA Error: VI_ERROR_HNDLR_NINSTALLED"},
    {0xBFFF0029u, "VI_ERROR_INV_HNDLR_REF", "VISA Error: VI_ERROR_INV_HNDLR_REF"},
    {0xBFFF002Au, "VI_ERROR_INV_CONTEXT", "VISA Error: VI_ERROR_INV_CONTEXT"},
    {0xBFFF002Du, "VI_ERROR_QUEUE_OVERFLOW", "VISA Error: VI_ERROR_QUEUE_OVERFLOW"},
    {0xBFFF002Fu, "VI_ERROR_NENABLED", "VISA Error: VI_ERROR_NENABLED"},
    {0xBFFF0030u, "VI_ERROR_ABORT", "VISA Error: VI_ERROR_ABORT"},
    {0xBFFF0034u, "VI_ERROR_RAW_WR_PROT_VIOL", "VISA Error: VI_ERROR_RAW_WR_PROT_VIOL"},
    {0xBFFF0035u, "VI_ERROR_RAW_RD_PROT_VIOL", "VISA Error: VI_ERROR_RAW_RD_PROT_VIOL"},
    {0xBFFF0036u, "VI_ERROR_OUTP_PROT_VIOL", "VISA Error: VI_ERROR_OUTP_PROT_VIOL"},
    {0xBFFF0037u, "VI_ERROR_INP_PROT_VIOL", "VISA Error: VI_ERROR_INP_PROT_VIOL"},
    {0xBFFF0038u, "VI_ERROR_BERR", "ERROR: VISA Bus Error."},
    {0xBFFF0039u, "VI_ERROR_IN_PROGRESS", "VISA Error: VI_ERROR_IN_PROGRESS"},
    {0xBFFF003Au, "VI_ERROR_INV_SETUP", "VISA Error: VI_ERROR_INV_SETUP"},
    {0xBFFF003Bu, "VI_ERROR_QUEUE_ERROR", "VISA Error: VI_ERROR_QUEUE_ERROR"},
    {0xBFFF003Cu, "VI_ERROR_ALLOC", "VISA Error: VI_ERROR_ALLOC"},
    {0xBFFF003Du, "VI_ERROR_INV_MASK", "VISA Error: VI_ERROR_INV_MASK"},
    {0xBFFF003Eu, "VI_ERROR_IO", "VISA Error: VI_ERROR_IO"},
    {0xBFFF003Fu, "VI_ERROR_INV_FMT", "VISA Error: VI_ERROR_INV_FMT"},
    {0xBFFF0041u, "VI_ERROR_NSUP_FMT", "VISA Error: VI_ERROR_NSUP_FMT"},
    {0xBFFF0042u, "VI_ERROR_LINE_IN_USE", "VISA Error: VI_ERROR_LINE_IN_USE"},
    {0xBFFF0046u, "VI_ERROR_NSUP_MODE", "VISA Error: VI_ERROR_NSUP_MODE"},
    {0xBFFF004Au, "VI_ERROR_SRQ_NOCCURRED", "VISA Error: VI_ERROR_SRQ_NOCCURRED"},
    {0xBFFF004Eu, "VI_ERROR_INV_SPACE", "VISA Error: VI_ERROR_INV_SPACE"},
    {0xBFFF0051u, "VI_ERROR_INV_OFFSET", "VISA Error: VI_ERROR_INV_OFFSET"},
    {0xBFFF0052u, "VI_ERROR_INV_WIDTH", "VISA Error: VI_ERROR_INV_WIDTH"},
    {0xBFFF0054u, "VI_ERROR_NSUP_OFFSET", "VISA Error: VI_ERROR_NSUP_OFFSET"},
    {0xBFFF0055u, "VI_ERROR_NSUP_VAR_WIDTH", "VISA Error: VI_ERROR_NSUP_VAR_WIDTH"},
    {0xBFFF0057u, "VI_ERROR_WINDOW_NMAPPED", "VISA Error: VI_ERROR_WINDOW_NMAPPED"},
    {0xBFFF0059u, "VI_ERROR_RESP_PENDING", "VISA Error: VI_ERROR_RESP_PENDING"},
    {0xBFFF005Fu, "VI_ERROR_NLISTENERS", "VISA Error: VI_ERROR_NLISTENERS"},
    {0xBFFF0060u, "VI_ERROR_NCIC", "VISA Error: VI_ERROR_NCIC"},
    {0xBFFF0061u, "VI_ERROR_NSYS_CNTLR", "VISA Error: VI_ERROR_NSYS_CNTLR"},
    {0xBFFF0067u, "VI_ERROR_NSUP_OPER", "VISA Error: VI_ERROR_NSUP_OPER"},
    {0xBFFF0068u, "VI_ERROR_INTR_PENDING", "VISA Error: VI_ERROR_INTR_PENDING"},
    {0xBFFF006Au, "VI_ERROR_ASRL_PARITY", "VISA Error: VI_ERROR_ASRL_PARITY"},
    {0xBFFF006Bu, "VI_ERROR_ASRL_FRAMING", "VISA Error: VI_ERROR_ASRL_FRAMING"},
    {0xBFFF006Cu, "VI_ERROR_ASRL_OVERRUN", "VISA Error: VI_ERROR_ASRL_OVERRUN"},
    {0xBFFF006Eu, "VI_ERROR_TRIG_NMAPPED", "VISA Error: VI_ERROR_TRIG_NMAPPED"},
    {0xBFFF0070u, "VI_ERROR_NSUP_ALIGN_OFFSET", "VISA Error: VI_ERROR_NSUP_ALIGN_OFFSET"},
    {0xBFFF0071u, "VI_ERROR_USER_BUF", "VISA Error: VI_ERROR_USER_BUF"},
    {0xBFFF0072u, "VI_ERROR_RSRC_BUSY", "VISA Error: VI_ERROR_RSRC_BUSY"},
    {0xBFFF0076u, "VI_ERROR_NSUP_WIDTH", "VISA Error: VI_ERROR_NSUP_WIDTH"},
    {0xBFFF0078u, "VI_ERROR_INV_PARAMETER", "VISA Error: VI_ERROR_INV_PARAMETER"},
    {0xBFFF0079u, "VI_ERROR_INV_PROT", "VISA Error: VI_ERROR_INV_PROT"},
    {0xBFFF007Bu, "VI_ERROR_INV_SIZE", "VISA Error: VI_ERROR_INV_SIZE"},
    {0xBFFF0080u, "VI_ERROR_WINDOW_MAPPED", "VISA Error: VI_ERROR_WINDOW_MAPPED"},
    {0xBFFF0081u, "VI_ERROR_NIMPL_OPER", "VISA Error: VI_ERROR_NIMPL_OPER"},
    {0xBFFF0083u, "VI_ERROR_INV_LENGTH", "VISA Error: VI_ERROR_INV_LENGTH"},
    {0xBFFF0091u, "VI_ERROR_INV_MODE", "VISA Error: VI_ERROR_INV_MODE"},
    {0xBFFF009Cu, "VI_ERROR_SESN_NLOCKED", "VISA Error: VI_ERROR_SESN_NLOCKED"},
    {0xBFFF009Du, "VI_ERROR_MEM_NSHARED", "VISA Error: VI_ERROR_MEM_NSHARED"},
    {0xBFFF009Eu, "VI_ERROR_LIBRARY_NFOUND", "VISA Error: VI_ERROR_LIBRARY_NFOUND"},
    {0xBFFF009Fu, "VI_ERROR_NSUP_INTR", "VISA Error: VI_ERROR_NSUP_INTR"},
    {0xBFFF00A0u, "VI_ERROR_INV_LINE", "VISA Error: VI_ERROR_INV_LINE"},
    {0xBFFF00A1u, "VI_ERROR_FILE_ACCESS", "VISA Error: VI_ERROR_FILE_ACCESS"},
    {0xBFFF00A2u, "VI_ERROR_FILE_IO", "VISA Error: VI_ERROR_FILE_IO"},
    {0xBFFF00A3u, "VI_ERROR_NSUP_LINE", "VISA Error: VI_ERROR_NSUP_LINE"},
    {0xBFFF00A4u, "VI_ERROR_NSUP_MECH", "VISA Error: VI_ERROR_NSUP_MECH"},
    {0xBFFF00A5u, "VI_ERROR_INTF_NUM_NCONFIG", "VISA Error: VI_ERROR_INTF_NUM_NCONFIG"},
    {0xBFFF00A6u, "VI_ERROR_CONN_LOST", "VISA Error: VI_ERROR_CONN_LOST"},
    {0xBFFF00A7u, "VI_ERROR_MACHINE_NAVAIL", "VISA Error: VI_ERROR_MACHINE_NAVAIL"},
    {0xBFFF00A8u, "VI_ERROR_NPERMISSION", "VISA Error: VI_ERROR_NPERMISSION"},
    {0xBFFA0000u, "MVG4_ERROR_CANNOT_RECOVER", "ERROR: CANNOT_RECOVER."},
    {0xBFFA0001u, "MVG4_ERROR_INSTRUMENT_STATUS", "ERROR: INSTRUMENT_STATUS."},
    {0xBFFA0002u, "MVG4_ERROR_CANNOT_OPEN_FILE", "ERROR: CANNOT_OPEN_FILE."},
    {0xBFFA0003u, "MVG4_ERROR_READING_FILE", "ERROR: READING_FILE."},
    {0xBFFA0004u, "MVG4_ERROR_WRITING_FILE", "ERROR: WRITING_FILE."},
    {0xBFFA000Bu, "MVG4_ERROR_INVALID_PATHNAME", "ERROR: INVALID_PATHNAME."},
    {0xBFFA000Cu, "MVG4_ERROR_INVALID_ATTRIBUTE", "ERROR: INVALID_ATTRIBUTE."},
    {0xBFFA000Du, "MVG4_ERROR_ATTR_NOT_WRITEABLE", "ERROR: ATTR_NOT_WRITEABLE."},
    {0xBFFA000Eu, "MVG4_ERROR_ATTR_NOT_READABLE", "ERROR: ATTR_NOT_READABLE."},
    {0xBFFA0010u, "MVG4_ERROR_INVALID_VALUE", "ERROR: INVALID_VALUE."},
    {0xBFFA0011u, "MVG4_ERROR_FUNCTION_NOT_SUPPORTED", "ERROR: FUNCTION_NOT_SUPPORTED."},
    {0xBFFA0012u, "MVG4_ERROR_ATTRIBUTE_NOT_SUPPORTED", "ERROR: ATTRIBUTE_NOT_SUPPORTED."},
    {0xBFFA0013u, "MVG4_ERROR_VALUE_NOT_SUPPORTED", "ERROR: VALUE_NOT_SUPPORTED."},
    {0xBFFA0015u, "MVG4_ERROR_TYPES_DO_NOT_MATCH", "ERROR: TYPES_DO_NOT_MATCH."},
    {0xBFFA001Du, "MVG4_ERROR_NOT_INITIALIZED", "ERROR: NOT_INITIALIZED."},
    {0xBFFA0020u, "MVG4_ERROR_UNKNOWN_CHANNEL_NAME", "ERROR: UNKNOWN_CHANNEL_NAME."},
    {0xBFFA0023u, "MVG4_ERROR_TOO_MANY_OPEN_FILES", "ERROR: TOO_MANY_OPEN_FILES."},
    {0xBFFA0044u, "MVG4_ERROR_CHANNEL_NAME_REQUIRED", "ERROR: CHANNEL_NAME_REQUIRED."},
    {0xBFFA0045u, "MVG4_ERROR_CHANNEL_NAME_NOT_ALLOWED", "ERROR: CHANNEL_NAME_NOT_ALLOWED."},
    {0xBFFA0049u, "MVG4_ERROR_MISSING_OPTION_NAME", "ERROR: MISSING_OPTION_NAME."},
    {0xBFFA004Au, "MVG4_ERROR_MISSING_OPTION_VALUE", "ERROR: MISSING_OPTION_VALUE."},
    {0xBFFA004Bu, "MVG4_ERROR_BAD_OPTION_NAME", "ERROR: BAD_OPTION_NAME."},
    {0xBFFA004Cu, "MVG4_ERROR_BAD_OPTION_VALUE", "ERROR: BAD_OPTION_VALUE."},
    {0xBFFA0056u, "MVG4_ERROR_OUT_OF_MEMORY", "ERROR: OUT_OF_MEMORY."},
    {0xBFFA0057u, "MVG4_ERROR_OPERATION_PENDING", "ERROR: OPERATION_PENDING."},
    {0xBFFA0058u, "MVG4_ERROR_NULL_POINTER", "ERROR: NULL_POINTER."},
    {0xBFFA0059u, "MVG4_ERROR_UNEXPECTED_RESPONSE", "ERROR: UNEXPECTED_RESPONSE."},
    {0xBFFA005Bu, "MVG4_ERROR_FILE_NOT_FOUND", "ERROR: FILE_NOT_FOUND."},
    {0xBFFA005Cu, "MVG4_ERROR_INVALID_FILE_FORMAT", "ERROR: INVALID_FILE_FORMAT."},
    {0xBFFA005Du, "MVG4_ERROR_STATUS_NOT_AVAILABLE", "ERROR: STATUS_NOT_AVAILABLE."},
    {0xBFFA005Eu, "MVG4_ERROR_ID_QUERY_FAILED", "ERROR: ID_QUERY_FAILED."},
    {0xBFFA005Fu, "MVG4_ERROR_RESET_FAILED", "ERROR: RESET_FAILED."},
    {0xBFFA0060u, "MVG4_ERROR_RESOURCE_UNKNOWN", "ERROR: RESOURCE_UNKNOWN."},
    {0xBFFA0062u, "MVG4_ERROR_CANNOT_CHANGE_SIMULATION_STATE", "ERROR: CANNOT_CHANGE_SIMULATION_STATE."},
    {0xBFFA0063u, "MVG4_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR",
     "ERROR: INVALID_NUMBER_OF_LEVELS_IN_SELECTOR."},
    {0xBFFA0064u, "MVG4_ERROR_INVALID_RANGE_IN_SELECTOR", "ERROR: INVALID_RANGE_IN_SELECTOR."},
    {0xBFFA0065u, "MVG4_ERROR_UNKNOWN_NAME_IN_SELECTOR", "ERROR: UNKNOWN_NAME_IN_SELECTOR."},
    {0xBFFA0066u, "MVG4_ERROR_BADLY_FORMED_SELECTOR", "ERROR: BADLY_FORMED_SELECTOR."},
    {0xBFFA0067u, "MVG4_UNKNOWN_PHYSICAL_IDENTIFIER", "ERROR: UNKNOWN_PHYSICAL_IDENTIFIER."},
    {0x3FFA0065u, "MVG4_WARN_NSUP_ID_QUERY", "WARN: NSUP_ID_QUERY."},
    {0x3FFA0066u, "MVG4_WARN_NSUP_RESET", "WARN: NSUP_RESET."},
    {0x3FFA0067u, "MVG4_WARN_NSUP_SELF_TEST", "WARN: NSUP_SELF_TEST."},
    {0x3FFA0068u, "MVG4_WARN_NSUP_ERROR_QUERY", "WARN: NSUP_ERROR_QUERY."},
    {0x3FFA0069u, "MVG4_WARN_NSUP_REV_QUERY", "WARN: NSUP_REV_QUERY."},
    {0xBFFB0000u, "UD_ERROR_FPGA_CONFIG_FAILURE", "uD ERROR: FPGA_CONFIG_FAILURE"},
    {0xBFFB0001u, "UD_ERROR_FPGA_LOADING_TIMEOUT", "uD ERROR: FPGA_LOADING_TIMEOUT"},
    {0xBFFB0002u, "UD_ERROR_FPGA_LOAD_INIT_ERROR", "uD ERROR: FPGA_LOAD_INIT_ERROR"},
    {0xBFFB0003u, "UD_ERROR_FPGA_LOAD_DONE_ERROR", "uD ERROR: FPGA_LOAD_DONE_ERROR"},
    {0xBFFB0004u, "UD_ERROR_FLASH_INIT_FAILURE", "uD ERROR: FLASH_INIT_FAILURE"},
    {0xBFFB0005u, "UD_ERROR_FLASH_RBN_ERROR", "uD ERROR: FLASH_RBN_ERROR"},
    {0xBFFB0006u, "UD_ERROR_IDENTIFICATION_ABSENT", "uD ERROR: IDENTIFICATION_ABSENT"},
    {0xBFFB0007u, "UD_ERROR_IDENTIFICATION_SIZE", "uD ERROR: IDENTIFICATION_SIZE"},
    {0xBFFB0010u, "UD_ERROR_FLASH_DEVICE_ERROR", "uD ERROR: FLASH_DEVICE_ERROR"},
    {0xBFFB0011u, "UD_ERROR_FLASH_NOT_READY", "uD ERROR: FLASH_NOT_READY"},
    {0xBFFB0012u, "UD_ERROR_FLASH_TIMEOUT", "uD ERROR: FLASH_TIMEOUT"},
    {0xBFFB0013u, "UD_ERROR_FLASH_FAILED_STATE", "uD ERROR: FLASH_FAILED_STATE"},
    {0xBFFB0015u, "UD_ERROR_FLASH_WRONG_ID", "uD ERROR: FLASH_WRONG_ID"},
    {0xBFFB0016u, "UD_ERROR_FLASH_MODE", "uD ERROR: FLASH_MODE"},
    {0xBFFB0017u, "UD_ERROR_FLASH_INVALID_AREA", "uD ERROR: FLASH_INVALID_AREA"},
    {0xBFFB0019u, "UD_ERROR_FLASH_READ_ERROR", "uD ERROR: FLASH_READ_ERROR"},
    {0xBFFB001Au, "UD_ERROR_FLASH_BAD_BLOCK", "uD ERROR: FLASH_BAD_BLOCK"},
    {0xBFFB0030u, "UD_ERROR_FRT1066_LOOKUP_TABLE", "uD ERROR: FRT1066_LOOKUP_TABLE"},
    {0xBFFB0031u, "UD_ERROR_FRT1066_LOOKUP_BUSY", "uD ERROR: FRT1066_LOOKUP_BUSY"},
    {0xBFFB0032u, "UD_ERROR_FRT1066_LOOKUP_STILL_BUSY", "uD ERROR: FRT1066_LOOKUP_STILL_BUSY"},
    {0xBFFB0033u, "UD_ERROR_FRT1066_FIR_BUSY", "uD ERROR: FRT1066_FIR_BUSY"},
    {0xBFFB0034u, "UD_ERROR_FRT1066_FIR_STILL_BUSY", "uD ERROR: FRT1066_FIR_STILL_BUSY"},
    {0xBFFB0035u, "UD_ERROR_FRT1066_FIR_NO_COEFFICIENTS", "uD ERROR: FRT1066_FIR_NO_COEFFICIENTS"},
    {0xBFFB0036u, "UD_ERROR_FRT1066_FIR_COUNT", "uD ERROR: FRT1066_FIR_COUNT"},
    {0xBFFB0037u, "UD_ERROR_FRT1066_FIR_ID", "uD ERROR: FRT1066_FIR_ID"},
    {0xBFFB0038u, "UD_ERROR_FRT1066_CLOCK_MODE", "uD ERROR: FRT1066_CLOCK_MODE"},
    {0xBFFB0039u, "UD_ERROR_FRT1066_EEPROM_NODATA", "uD ERROR: FRT1066_EEPROM_NODATA"},
    {0xBFFB003Au, "UD_ERROR_FRT1066_BAD_ARGUMENT", "uD ERROR: FRT1066_BAD_ARGUMENT"},
    {0xBFFB0050u, "UD_ERROR_EEPROM_INVALID_ADDRESS", "uD ERROR: EEPROM_INVALID_ADDRESS"},
    {0xBFFB0051u, "UD_ERROR_EEPROM_INVALID_SIZE", "uD ERROR: EEPROM_INVALID_SIZE"},
    {0xBFFB0052u, "UD_ERROR_EEPROM_WRITE_TIMEOUT", "uD ERROR: EEPROM_WRITE_TIMEOUT"},
    {0xBFFB0081u, "UD_ERROR_FRT9566_BAD_ARGUMENT", "uD ERROR: FRT9566_BAD_ARGUMENT"},
    {0xBFFB0082u, "UD_ERROR_FRT9566_EEPROM_NODATA", "uD ERROR: FRT9566_EEPROM_NODATA"},
    {0xBFFB0083u, "UD_ERROR_FRT9566_CLEAR_ADC", "uD ERROR: FRT9566_CLEAR_ADC"},
    {0xBFFB0084u, "UD_ERROR_FRT9566_INPUT_FIFO", "uD ERROR: FRT9566_INPUT_FIFO"},
    {0xBFFB0085u, "UD_ERROR_FRT9566_OUTPUT_FIFO", "uD ERROR: FRT9566_OUTPUT_FIFO"},
    {0xBFFB0086u, "UD_ERROR_FRT9566_TIMEBASE", "uD ERROR: FRT9566_TIMEBASE"},
    {0xBFFB0087u, "UD_ERROR_FRT9566_FRAME_PATTERN", "uD ERROR: FRT9566_FRAME_PATTERN"},
    {0xBFFB00F7u, "UD_ERROR_VME_INTERRUPT_FAILURE", "uD ERROR: VME_INTERRUPT_FAILURE"},
    {0xBFFB00FFu, "UD_ERROR_VME_INTERRUPT_TIMEOUT", "uD ERROR: VME_INTERRUPT_TIMEOUT"},
    {0x3FFA4E00u, "MORVANE_WARN_SETUP_ADAPTED", "WARNING: Parameter has been adapted"},
    {0x3FFA4E10u, "MORVANE_WARN_READPARA_NBRSEG_ADAPTED", "WARNING: Nbr segments has been adapted"},
    {0x3FFA4E11u, "MORVANE_WARN_READPARA_NBRSAMP_ADAPTED", "WARNING: Nbr samples has been adapted"},
    {0x3FFA4E12u, "MORVANE_WARN_NOT_CALIBRATED", "WARNING: Not calibrated"},
    {0x3FFA4E13u, "MORVANE_WARN_ACTUAL_DATASIZE_ADAPTED", "WARNING: Actual data size adapted"},
    {0x3FFA4E14u, "MORVANE_WARN_UNEXPECTED_TRIGGER", "WARNING: An unexpected trigger has occurred"},
    {0x3FFA4E15u, "MORVANE_WARN_READPARA_FLAGS_ADAPTED", "WARNING: Flags has been adapted"},
    {0x3FFA4E16u, "MORVANE_WARN_SIMOPTION_STRING_UNKNOWN",
     "WARNING: One or more simulation option string is unknown"},
    {0x3FFA4E17u, "MORVANE_WARN_INSTRUMENT_IN_USE",
     "WARNING: The instrument is still used by another thread"},
    {0x3FFA4E60u, "MORVANE_WARN_HARDWARE_TIMEOUT", "WARNING: Acquisition terminated due to hardware timeout"},
    {0x3FFA4E61u, "MORVANE_WARN_RESET_IGNORED",
     "WARNING: Device was not reset because the acquisition is locked"},
    {0x3FFA4F00u, "MORVANE_WARN_SELFCHECK_MEMORY", "WARNING: External Memory self-check failed"},
    {0x3FFA4F01u, "MORVANE_WARN_CLOCK_SOURCE", "WARNING: No clock source detected"},
    {0x3FFA4F20u, "MORVANE_WARN_NUMERIC_OVERFLOW",
     "WARNING: A value was too large to be represented in the requested data type"},
    {0xBFFA4800u, "MORVANE_ERROR_FILE_NOT_FOUND", "ERROR: File was not found"},
    {0xBFFA4801u, "MORVANE_ERROR_PATH_NOT_FOUND", "ERROR: Path was not found"},
    {0xBFFA4802u, "MORVANE_ERROR_INVALID_CHARS_IN_PATH",
     "ERROR: Path or filename contains invalid character(s)"},
    {0xBFFA4803u, "MORVANE_ERROR_INVALID_HANDLE", "ERROR: Invalid Handle"},
    {0xBFFA4805u, "MORVANE_ERROR_NOT_SUPPORTED", "ERROR: Not supported"},
    {0xBFFA4806u, "MORVANE_ERROR_INVALID_WINDOWS_PARAM", "ERROR: Invalid Windows Parameter"},
    {0xBFFA4807u, "MORVANE_ERROR_NO_DATA", "ERROR: No Data available"},
    {0xBFFA4808u, "MORVANE_ERROR_NO_ACCESS", "ERROR: No Access"},
    {0xBFFA4809u, "MORVANE_ERROR_BUFFER_OVERFLOW", "ERROR: Supplied Buffer too small"},
    {0xBFFA480Au, "MORVANE_ERROR_BUFFER_NOT_64BITS_ALIGNED", "ERROR: Supplied Buffer is not 64 bits aligned"},
    {0xBFFA480Bu, "MORVANE_ERROR_BUFFER_NOT_32BITS_ALIGNED", "ERROR: Supplied Buffer is not 32 bits aligned"},
    {0xBFFA480Cu, "MORVANE_ERROR_CAL_FILE_CORRUPTED", "ERROR: Calibration values file is corrupted"},
    {0xBFFA480Du, "MORVANE_ERROR_CAL_FILE_VERSION",
     "ERROR: Calibration values file version is not supported"},
    {0xBFFA480Eu, "MORVANE_ERROR_CAL_FILE_SERIAL",
     "ERROR: Calibration values file does not correspond with the connected module or ZKBus modules order "
     "has changed"},
    {0xBFFA480Fu, "MORVANE_ERROR_CAL_BUFFER_OUT_OF_BOUNDS",
     "ERROR: Calibration values buffer end is reached. No read possible"},
    {0xBFFA4840u, "MORVANE_ERROR_ALREADY_OPEN", "ERROR: File already open"},
    {0xBFFA4880u, "MORVANE_ERROR_SETUP_NOT_AVAILABLE", "ERROR: Setup Value not available"},
    {0xBFFA48A0u, "MORVANE_ERROR_IO_WRITE", "ERROR: An I/O write operation has failed"},
    {0xBFFA48A1u, "MORVANE_ERROR_IO_READ", "ERROR: An I/O read operation has failed."},
    {0xBFFA48A2u, "MORVANE_ERROR_IO_DEVICE_OFF", "ERROR: System put the device Off."},
    {0xBFFA48A3u, "MORVANE_ERROR_IO_VME_CONFIG", "ERROR: Configuration of the VME bus fails."},
    {0xBFFA48A4u, "MORVANE_ERROR_IO_VME_ACCESS", "ERROR: Read or Write access to the VME bus fails."},
    {0xBFFA48C0u, "MORVANE_ERROR_INTERNAL_DEVICENO_INVALID", "ERROR: Invalid Internal Device Number"},
    {0xBFFA48C1u, "MORVANE_ERROR_TOO_MANY_DEVICES", "ERROR: Too many Devices declared"},
    {0xBFFA48C2u, "MORVANE_ERROR_EEPROM_DATA_INVALID", "ERROR: Device EEPROM data corrupted"},
    {0xBFFA48C3u, "MORVANE_ERROR_INIT_STRING_INVALID", "ERROR: Initialization String invalid"},
    {0xBFFA48C4u, "MORVANE_ERROR_INSTRUMENT_NOT_FOUND", "ERROR: Requested Instrument not found"},
    {0xBFFA48C5u, "MORVANE_ERROR_INSTRUMENT_RUNNING", "ERROR: Instrument running"},
    {0xBFFA48C6u, "MORVANE_ERROR_INSTRUMENT_STOPPED", "ERROR: Instrument already stopped"},
    {0xBFFA48C7u, "MORVANE_ERROR_MODULES_NOT_ON_SAME_BUS", "ERROR: ZKBus Candidate Modules not on same bus"},
    {0xBFFA48C8u, "MORVANE_ERROR_NOT_ENOUGH_DEVICES", "ERROR: Not enough Devices for ZKBus combination"},
    {0xBFFA48C9u, "MORVANE_ERROR_NO_MASTER_DEVICE", "ERROR: No Master Device for ZKBus combination"},
    {0xBFFA48CAu, "MORVANE_ERROR_PARAM_STRING_INVALID", "ERROR: Parameter String invalid"},
    {0xBFFA48CBu, "MORVANE_ERROR_COULD_NOT_CALIBRATE", "ERROR: Could not calibrate"},
    {0xBFFA48CCu, "MORVANE_ERROR_CANNOT_READ_THIS_CHANNEL", "ERROR: Cannot read waveforms from this channel"},
    {0xBFFA48CDu, "MORVANE_ERROR_PRETRIGGER_STILL_RUNNING",
     "ERROR: Force trigger occurs while pretrigger still running"},
    {0xBFFA48CEu, "MORVANE_ERROR_CALIBRATION_FAILED", "ERROR: Calibration has failed"},
    {0xBFFA48CFu, "MORVANE_ERROR_MODULES_NOT_CONTIGUOUS",
     "ERROR: Modules are not contiguous in ZKBus combination"},
    {0xBFFA48D0u, "MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED", "ERROR: Instrument acquisition mode is locked"},
    {0xBFFA48D1u, "MORVANE_ERROR_INSTRUMENT_ACQ_NOT_LOCKED",
     "ERROR: Instrument acquisition mode is NOT locked"},
    {0xBFFA48D2u, "MORVANE_ERROR_EEPROM2_DATA_INVALID", "ERROR: Device EEPROM 2 data corrupted"},
    {0xBFFA48D3u, "MORVANE_ERROR_INSTRUMENT_IN_USE", "ERROR: The instrument is still used by another thread"},
    {0xBFFA48D4u, "MORVANE_ERROR_MEZZIO_IN_USE", "ERROR: The Mezzanine IO is in use"},
    {0xBFFA48D5u, "MORVANE_ERROR_MEZZIO_ACQ_TIMEOUT", "ERROR: Mezzanine IO Acquisition timeout"},
    {0xBFFA48D6u, "MORVANE_ERROR_DEVICE_ALREADY_OPEN",
     "ERROR: The device is already open by another process"},
    {0xBFFA48D7u, "MORVANE_ERROR_EEPROM_CRC_FAILED", "ERROR: Device EEPROM CRC failed"},
    {0xBFFA48D8u, "MORVANE_ERROR_INSTRUMENT_SUSPENDED",
     "ERROR: Instrument suspended, it must be resumed to be used"},
    {0xBFFA48D9u, "MORVANE_ERROR_INCOMPATIBLE_MODE",
     "ERROR: This function cannot be called with the currently selected mode"},
    {0xBFFA48E0u, "MORVANE_ERROR_INVALID_GEOMAP_FILE", "ERROR: 'MorGeo.map' file is invalid or corrupted"},
    {0xBFFA4900u, "MORVANE_ERROR_ACQ_TIMEOUT", "ERROR: Acquisition timeout"},
    {0xBFFA4901u, "MORVANE_ERROR_OVERLOAD", "ERROR: Overload detected"},
    {0xBFFA4902u, "MORVANE_ERROR_PROC_TIMEOUT", "ERROR: Processing timeout"},
    {0xBFFA4903u, "MORVANE_ERROR_LOAD_TIMEOUT", "ERROR: Logic Device Load timeout"},
    {0xBFFA4904u, "MORVANE_ERROR_READ_TIMEOUT", "ERROR: Waveform Read timeout"},
    {0xBFFA4905u, "MORVANE_ERROR_INTERRUPTED", "ERROR: The call was interrupted by a signal"},
    {0xBFFA4906u, "MORVANE_ERROR_WAIT_TIMEOUT", "ERROR: Wait timeout expired but acquisition not finished"},
    {0xBFFA4907u, "MORVANE_ERROR_CLOCK_SOURCE", "ERROR: No clock source detected"},
    {0xBFFA4908u, "MORVANE_ERROR_OPERATION_CANCELLED", "ERROR: Operation cancelled"},
    {0xBFFA4A01u, "MORVANE_ERROR_FPGA_1_LOAD", "ERROR: FPGA 1 load failed (no done signal)"},
    {0xBFFA4A02u, "MORVANE_ERROR_FPGA_2_LOAD", "ERROR: FPGA 2 load failed (no done signal)"},
    {0xBFFA4A03u, "MORVANE_ERROR_FPGA_3_LOAD", "ERROR: FPGA 3 load failed (no done signal)"},
    {0xBFFA4A04u, "MORVANE_ERROR_FPGA_4_LOAD", "ERROR: FPGA 4 load failed (no done signal)"},
    {0xBFFA4A05u, "MORVANE_ERROR_FPGA_5_LOAD", "ERROR: FPGA 5 load failed (no done signal)"},
    {0xBFFA4A06u, "MORVANE_ERROR_FPGA_6_LOAD", "ERROR: FPGA 6 load failed (no done signal)"},
    {0xBFFA4A07u, "MORVANE_ERROR_FPGA_7_LOAD", "ERROR: FPGA 7 load failed (no done signal)"},
    {0xBFFA4A08u, "MORVANE_ERROR_FPGA_8_LOAD", "ERROR: FPGA 8 load failed (no done signal)"},
    {0xBFFA4A09u, "MORVANE_ERROR_FIRMWARE_NOT_SUPPORTED",
     "ERROR: The firmware is not supported with this module or driver"},
    {0xBFFA4A10u, "MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_INIT",
     "ERROR: FPGA 1 load from flash failed (no init signal)"},
    {0xBFFA4A11u, "MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_DONE",
     "ERROR: FPGA 1 load from flash failed (no done signal)"},
    {0xBFFA4A12u, "MORVANE_ERROR_FPGA_2_FLASHLOAD_NO_INIT",
     "ERROR: FPGA 2 load from flash failed (no init signal)"},
    {0xBFFA4A13u, "MORVANE_ERROR_FPGA_2_FLASHLOAD_NO_DONE",
     "ERROR: FPGA 2 load from flash failed (no done signal)"},
    {0xBFFA4A20u, "MORVANE_ERROR_SELFCHECK_MEMORY", "ERROR: External Memory self-check failed"},
    {0xBFFA4A21u, "MORVANE_ERROR_SELFCHECK_DAC", "ERROR: DAC self-check failed"},
    {0xBFFA4A22u, "MORVANE_ERROR_SELFCHECK_RAMP", "ERROR: Ramp compare self-check failed"},
    {0xBFFA4A23u, "MORVANE_ERROR_SELFCHECK_PCIE_LINK",
     "ERROR: PCI Express link status register self-check failed (Link Training Error)"},
    {0xBFFA4A24u, "MORVANE_ERROR_SELFCHECK_PCIE_DEVICE",
     "ERROR: PCI Express device status register self-check failed (Fatal Error Detected)"},
    {0xBFFA4A30u, "MORVANE_ERROR_FLASH_ACCESS_TIMEOUT", "ERROR: Flash device access timeout"},
    {0xBFFA4A31u, "MORVANE_ERROR_FLASH_FAILURE", "ERROR: Flash device hardware failure"},
    {0xBFFA4A32u, "MORVANE_ERROR_FLASH_READ", "ERROR: Flash device read error"},
    {0xBFFA4A33u, "MORVANE_ERROR_FLASH_WRITE", "ERROR: Flash device write error"},
    {0xBFFA4A34u, "MORVANE_ERROR_FLASH_EMPTY", "ERROR: Flash is empty"},
    {0xBFFA4B00u, "MORVANE_ERROR_ATTR_NOT_FOUND", "ERROR: Attribute name not found in list"},
    {0xBFFA4B01u, "MORVANE_ERROR_ATTR_WRONG_TYPE",
     "ERROR: Attribute exists but is not of the requested type"},
    {0xBFFA4B02u, "MORVANE_ERROR_ATTR_IS_READ_ONLY",
     "ERROR: Attribute is read-only, its value cannot be set"},
    {0xBFFA4B03u, "MORVANE_ERROR_ATTR_IS_WRITE_ONLY",
     "ERROR: Attribute is write-only, its value cannot be read"},
    {0xBFFA4B04u, "MORVANE_ERROR_ATTR_ALREADY_DEFINED",
     "ERROR: Attribute function or value has already been set"},
    {0xBFFA4B05u, "MORVANE_ERROR_ATTR_IS_LOCKED", "ERROR: Attribute is locked"},
    {0xBFFA4B06u, "MORVANE_ERROR_ATTR_INVALID_VALUE", "ERROR: Invalid attribute value"},
    {0xBFFA4B07u, "MORVANE_ERROR_ATTR_CALLBACK_STATUS", "ERROR: Attribute callback returned negative status"},
    {0xBFFA4B08u, "MORVANE_ERROR_ATTR_CALLBACK_EXCEPTION", "ERROR: Attribute callback raised an exception"},
    {0xBFFA4C00u, "MORVANE_ERROR_KERNEL_VERSION", "ERROR: Current Kernel mode driver is not compatible"},
    {0xBFFA4C01u, "MORVANE_ERROR_UNKNOWN_ERROR", "ERROR: This error code is unknown"},
    {0xBFFA4C02u, "MORVANE_ERROR_OTHER_WINDOWS_ERROR", "ERROR: Other Windows Error"},
    {0xBFFA4C03u, "MORVANE_ERROR_VISA_DLL_NOT_FOUND", "ERROR: 'visa32.dll' not found or not compatible"},
    {0xBFFA4C04u, "MORVANE_ERROR_OUT_OF_MEMORY", "ERROR: System is running out of memory"},
    {0xBFFA4C05u, "MORVANE_ERROR_UNSUPPORTED_DEVICE", "ERROR: Device not supported by this driver version"},
    {0xBFFA4C10u, "MORVANE_ERROR_VME_SBS_DLL_LOAD",
     "ERROR: VME SBS library file 'bit3_984.dll' was found but loading failed"},
    {0xBFFA4D09u, "MORVANE_ERROR_PARAMETER9", "ERROR: Parameter 9 invalid or out of range"},
    {0xBFFA4D0Au, "MORVANE_ERROR_PARAMETER10", "ERROR: Parameter 10 invalid or out of range"},
    {0xBFFA4D0Bu, "MORVANE_ERROR_PARAMETER11", "ERROR: Parameter 11 invalid or out of range"},
    {0xBFFA4D0Cu, "MORVANE_ERROR_PARAMETER12", "ERROR: Parameter 12 invalid or out of range"},
    {0xBFFA4D0Du, "MORVANE_ERROR_PARAMETER13", "ERROR: Parameter 13 invalid or out of range"},
    {0xBFFA4D0Eu, "MORVANE_ERROR_PARAMETER14", "ERROR: Parameter 14 invalid or out of range"},
    {0xBFFA4D0Fu, "MORVANE_ERROR_PARAMETER15", "ERROR: Parameter 15 invalid or out of range"},
    {0xBFFA4D10u, "MORVANE_ERROR_NBR_SEG", "ERROR MvReadParameters: Invalid number of segments"},
    {0xBFFA4D11u, "MORVANE_ERROR_NBR_SAMPLE", "ERROR MvReadParameters: Invalid number of samples"},
    {0xBFFA4D12u, "MORVANE_ERROR_DATA_ARRAY", "ERROR MvReadParameters: Invalid dataArraySize"},
    {0xBFFA4D13u, "MORVANE_ERROR_SEG_DESC_ARRAY", "ERROR MvReadParameters: Invalid segDescArraySize"},
    {0xBFFA4D14u, "MORVANE_ERROR_FIRST_SEG", "ERROR MvReadParameters: Invalid first segment"},
    {0xBFFA4D15u, "MORVANE_ERROR_SEG_OFF", "ERROR MvReadParameters: Invalid segment offset"},
    {0xBFFA4D16u, "MORVANE_ERROR_FIRST_SAMPLE", "ERROR MvReadParameters: Invalid first sample"},
    {0xBFFA4D17u, "MORVANE_ERROR_DATATYPE", "ERROR MvReadParameters: Invalid data type"},
    {0xBFFA4D18u, "MORVANE_ERROR_READMODE", "ERROR MvReadParameters: Invalid read mode"},
    {0xBFFA4D50u, "MORVANE_ERROR_VM_FILE_EXTENSION",
     "ERROR: VM file extension is NOT recognised (must be *.sfv or *.vme)"},
    {0xBFFA4D51u, "MORVANE_ERROR_VM_FILE_VERSION", "ERROR: VM file version NOT supported"},
    {0xBFFA4D52u, "MORVANE_ERROR_VM_FILE_READ", "ERROR: VM file read"},
    {0xBFFA4D53u, "MORVANE_ERROR_VM_FILE_INVALID", "ERROR: VM file invalid or corrupted"},
    {0xBFFA4D54u, "MORVANE_ERROR_VM_VERIFICATION", "ERROR: VM write verification failed"},
    {0xBFFA4D55u, "MORVANE_ERROR_VM_CRC", "ERROR: VM file CRC failed"},
    {0xBFFA4D80u, "MORVANE_ERROR_HW_FAILURE", "ERROR: Hardware failure detected"},
    {0xBFFA4D81u, "MORVANE_ERROR_HW_FAILURE_CH1", "ERROR: Hardware failure on channel 1 detected"},
    {0xBFFA4D82u, "MORVANE_ERROR_HW_FAILURE_CH2", "ERROR: Hardware failure on channel 2 detected"},
    {0xBFFA4D83u, "MORVANE_ERROR_HW_FAILURE_CH3", "ERROR: Hardware failure on channel 3 detected"},
    {0xBFFA4D84u, "MORVANE_ERROR_HW_FAILURE_CH4", "ERROR: Hardware failure on channel 4 detected"},
    {0xBFFA4D85u, "MORVANE_ERROR_HW_FAILURE_CH5", "ERROR: Hardware failure on channel 5 detected"},
    {0xBFFA4D86u, "MORVANE_ERROR_HW_FAILURE_CH6", "ERROR: Hardware failure on channel 6 detected"},
    {0xBFFA4D87u, "MORVANE_ERROR_HW_FAILURE_CH7", "ERROR: Hardware failure on channel 7 detected"},
    {0xBFFA4D88u, "MORVANE_ERROR_HW_FAILURE_CH8", "ERROR: Hardware failure on channel 8 detected"},
    {0xBFFA4DA0u, "MORVANE_ERROR_HW_FAILURE_EXT1", "ERROR: Hardware failure on external 1 detected"},
    {0xBFFA4DC0u, "MORVANE_ERROR_TOR_T0_ADJUSTMENT",
     "ERROR: A required TOR trigger delay adjustment has failed"},
    {0xBFFA4DC1u, "MORVANE_ERROR_TOR_ADC_ADJUSTMENT", "ERROR: A required TOR to ADC adjustment has failed"},
    {0xBFFA4DC2u, "MORVANE_ERROR_TOR_RESYNC_ADJUSTMENT",
     "ERROR: A required TOR resync adjustment has failed"},
};

std::string StatusText(bool describe, int32_t code, uint32_t size = 512)
{
    char buffer[512];
    DDrStatus::GetStatus(describe, code, buffer, size);
    return buffer;
}

} // namespace

TEST(DDrStatusTable, HoldsEveryRowWithItsNameAndMessage)
{
    for (const ExpectedStatusRow& row : ExpectedStatusTable) {
        const int32_t code = static_cast<int32_t>(row.code);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DDrStatus::GetStatusCode(row.name), code);
        EXPECT_EQ(StatusText(false, code), row.name);
        EXPECT_EQ(StatusText(true, code), row.message);
    }
}

TEST(DDrStatusTable, HoldsNothingElseAndNoCodeOrNameTwice)
{
    std::set<int32_t> expectedCodes;
    for (const ExpectedStatusRow& row : ExpectedStatusTable) {
        expectedCodes.insert(static_cast<int32_t>(row.code));
    }
    std::set<int32_t> codes;
    std::set<std::string> names;
    size_t rows = 0;
    for (const DDrStatus::StatusString& row : DDrStatus::s_statusStrings) {
        if (row.name == nullptr) {
            break;
        }
        ++rows;
        EXPECT_TRUE(codes.insert(row.code).second) << row.name;
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_EQ(expectedCodes.count(row.code), 1u) << row.name;
    }
    EXPECT_EQ(rows, std::size(ExpectedStatusTable));
    EXPECT_LT(rows, static_cast<size_t>(DDrStatus::TableSize));
}

TEST(DDrStatusTable, PublicHeaderConstantsCarryTheTableCodes)
{
    EXPECT_EQ(static_cast<uint32_t>(VI_ERROR_TMO), 0xBFFF0015u);
    EXPECT_EQ(static_cast<uint32_t>(VI_ERROR_PARAMETER1), 0xBFFC0001u);
    EXPECT_EQ(static_cast<uint32_t>(VI_WARN_NSUP_ID_QUERY), 0x3FFC0101u);
    EXPECT_EQ(static_cast<uint32_t>(MORVANE_ERROR_TOR_RESYNC_ADJUSTMENT), 0xBFFA4DC2u);
    for (const ExpectedStatusRow& row : ExpectedStatusTable) {
        EXPECT_NE(DDrStatus::GetStatusString(static_cast<int32_t>(row.code)).rfind("Unknown Error", 0), 0u)
            << row.name;
    }
}

struct DDrStatusSeverityCase
{
    uint32_t code;
    bool criticalRequest;
    int32_t severity;
};

void PrintTo(const DDrStatusSeverityCase& testCase, std::ostream* stream)
{
    *stream << std::hex << "0x" << testCase.code << (testCase.criticalRequest ? " critical" : "") << " -> "
            << std::dec << testCase.severity;
}

class DDrStatusSeverity : public testing::TestWithParam<DDrStatusSeverityCase>
{
};

TEST_P(DDrStatusSeverity, FollowsCodeAndCriticalRequest)
{
    const DDrStatusSeverityCase& parameters = GetParam();
    const DDrStatus status(static_cast<int32_t>(parameters.code), parameters.criticalRequest);
    EXPECT_EQ(status.GetSeverity(), parameters.severity);
    EXPECT_EQ(status.GetCode(), static_cast<int32_t>(parameters.code));
    EXPECT_EQ(status.GetCriticalRequest(), parameters.criticalRequest);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, DDrStatusSeverity,
    testing::Values(
        DDrStatusSeverityCase{0x00000000u, false, 0}, DDrStatusSeverityCase{0x00000000u, true, 0},
        DDrStatusSeverityCase{0x3FFA4E00u, false, 1}, DDrStatusSeverityCase{0xBFFA4803u, false, 2},
        DDrStatusSeverityCase{0xBFFA48C2u, false, 3}, DDrStatusSeverityCase{0xBFFA4800u, false, 2},
        DDrStatusSeverityCase{0xBFFA4800u, true, 3}, DDrStatusSeverityCase{0xBFFA4A05u, true, 3},
        DDrStatusSeverityCase{0xBFFA4A05u, false, 2}, DDrStatusSeverityCase{0xBFFA4C01u, true, 2},
        DDrStatusSeverityCase{0xBFFA4C01u, false, 2}, DDrStatusSeverityCase{0x12345678u, false, 1},
        DDrStatusSeverityCase{0xBFFA4805u, false, 3}, DDrStatusSeverityCase{0xBFFA4C05u, false, 3},
        DDrStatusSeverityCase{0xBFFA4A09u, true, 2}));

TEST(DDrStatus, CriticalCodesAreExactlyTheListedOnes)
{
    const std::set<uint32_t> alwaysCritical = {
        0xBFFA4805u, 0xBFFA48C0u, 0xBFFA48C1u, 0xBFFA48C2u, 0xBFFA48C3u, 0xBFFA48C4u, 0xBFFA48C7u,
        0xBFFA48C8u, 0xBFFA48C9u, 0xBFFA48CFu, 0xBFFA48D6u, 0xBFFA48D7u, 0xBFFA4C00u, 0xBFFA4C05u};
    const std::set<uint32_t> criticalOnRequest = {0xBFFA4800u, 0xBFFA4A01u, 0xBFFA4A02u,
                                                  0xBFFA4A03u, 0xBFFA4A04u, 0xBFFA4A05u,
                                                  0xBFFA4A06u, 0xBFFA4A07u, 0xBFFA4A08u};
    for (const ExpectedStatusRow& row : ExpectedStatusTable) {
        const int32_t code = static_cast<int32_t>(row.code);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DDrStatus::IsCriticalError(code, false), alwaysCritical.count(row.code) == 1);
        EXPECT_EQ(DDrStatus::IsCriticalError(code, true),
                  alwaysCritical.count(row.code) == 1 || criticalOnRequest.count(row.code) == 1);
    }
}

TEST(DDrStatus, SetRecomputesSeverityAndResetKeepsTheRequest)
{
    DDrStatus status(MORVANE_ERROR_FILE_NOT_FOUND, true);
    EXPECT_EQ(status.GetSeverity(), 3);
    status.Set(MORVANE_ERROR_FILE_NOT_FOUND, false);
    EXPECT_EQ(status.GetSeverity(), 2);
    EXPECT_FALSE(status.GetCriticalRequest());
    status.Set(MORVANE_WARN_NOT_CALIBRATED, true);
    EXPECT_EQ(status.GetSeverity(), 1);
    status.Reset();
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_EQ(status.GetSeverity(), 0);
    EXPECT_TRUE(status.GetCriticalRequest());
}

struct DDrStatusMergeCase
{
    uint32_t target;
    uint32_t other;
    uint32_t result;
};

void PrintTo(const DDrStatusMergeCase& testCase, std::ostream* stream)
{
    *stream << std::hex << "0x" << testCase.target << " + 0x" << testCase.other << " -> 0x"
            << testCase.result;
}

class DDrStatusKeepWorse : public testing::TestWithParam<DDrStatusMergeCase>
{
};

TEST_P(DDrStatusKeepWorse, KeepsTheHigherSeverityThenTheLargerUnsignedCode)
{
    const DDrStatusMergeCase& parameters = GetParam();
    DDrStatus status(static_cast<int32_t>(parameters.target));
    status.KeepWorse(DDrStatus(static_cast<int32_t>(parameters.other)));
    EXPECT_EQ(static_cast<uint32_t>(status.GetCode()), parameters.result);
    EXPECT_EQ(status.GetSeverity(), DDrStatus(static_cast<int32_t>(parameters.result)).GetSeverity());
}

INSTANTIATE_TEST_SUITE_P(Codes, DDrStatusKeepWorse,
                         testing::Values(DDrStatusMergeCase{0x3FFA4E00u, 0xBFFA4803u, 0xBFFA4803u},
                                         DDrStatusMergeCase{0xBFFA4803u, 0x3FFA4E00u, 0xBFFA4803u},
                                         DDrStatusMergeCase{0xBFFA4803u, 0xBFFC0001u, 0xBFFC0001u},
                                         DDrStatusMergeCase{0xBFFC0001u, 0xBFFA4803u, 0xBFFC0001u},
                                         DDrStatusMergeCase{0xBFFC0001u, 0xBFFF0015u, 0xBFFF0015u},
                                         DDrStatusMergeCase{0x3FFF0002u, 0x3FFA4E00u, 0x3FFF0002u},
                                         DDrStatusMergeCase{0x00000000u, 0x3FFA4E00u, 0x3FFA4E00u},
                                         DDrStatusMergeCase{0xBFFA4803u, 0x00000000u, 0xBFFA4803u},
                                         DDrStatusMergeCase{0xBFFF0015u, 0xBFFA48C2u, 0xBFFA48C2u},
                                         DDrStatusMergeCase{0xBFFA48C2u, 0xBFFF0015u, 0xBFFA48C2u}));

TEST(DDrStatus, MergedCriticalRequestSticksEvenWhenTheCodeStays)
{
    DDrStatus status(MORVANE_ERROR_INVALID_HANDLE);
    status.KeepWorse(DDrStatus(MORVANE_WARN_NOT_CALIBRATED, true));
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_TRUE(status.GetCriticalRequest());
    status.KeepWorse(DDrStatus(MORVANE_WARN_NOT_CALIBRATED, false));
    EXPECT_TRUE(status.GetCriticalRequest());
}

TEST(DDrStatus, LooksUpCodesByExactName)
{
    EXPECT_EQ(DDrStatus::GetStatusCode("MORVANE_ERROR_INVALID_HANDLE"), MORVANE_ERROR_INVALID_HANDLE);
    EXPECT_EQ(DDrStatus::GetStatusCode("morvane_error_invalid_handle"), MORVANE_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(DDrStatus::GetStatusCode("MORVANE_ERROR_INVALID_HANDLE "), MORVANE_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(DDrStatus::GetStatusCode(""), MORVANE_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(DDrStatus::GetStatusCode(nullptr), MORVANE_ERROR_UNKNOWN_ERROR);
}

TEST(DDrStatus, GetStatusClipsIntoTheCallersBuffer)
{
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(DDrStatus::GetStatus(true, MORVANE_ERROR_INVALID_HANDLE, buffer, 10),
              MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_STREQ(buffer, "ERROR: In");
    EXPECT_EQ(DDrStatus::GetStatus(true, MORVANE_ERROR_INVALID_HANDLE, buffer, 22), VI_SUCCESS);
    EXPECT_STREQ(buffer, "ERROR: Invalid Handle");
    EXPECT_EQ(DDrStatus::GetStatus(true, MORVANE_ERROR_INVALID_HANDLE, buffer, 21),
              MORVANE_ERROR_BUFFER_OVERFLOW);
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(DDrStatus::GetStatus(false, VI_SUCCESS, buffer, 0), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(DDrStatus, UnknownCodesReadAsUnknownErrorWithTheir32BitValue)
{
    EXPECT_EQ(DDrStatus::GetStatusString(0), "VI_SUCCESS");
    EXPECT_EQ(DDrStatus::GetStatusString(42), "Unknown Error 0x0000002A");
    EXPECT_EQ(DDrStatus::GetStatusString(static_cast<int32_t>(0xBFFA4FFFu)), "Unknown Error 0xBFFA4FFF");
    char buffer[64];
    EXPECT_EQ(DDrStatus::GetStatus(true, 42, buffer, sizeof buffer), MORVANE_ERROR_UNKNOWN_ERROR);
    EXPECT_STREQ(buffer, "Unknown Error 0x0000002A");
    EXPECT_EQ(DDrStatus::GetStatus(true, 42, buffer, 9), MORVANE_ERROR_UNKNOWN_ERROR);
    EXPECT_STREQ(buffer, "Unknown ");
    EXPECT_EQ(DDrStatus::GetStatusDescription(static_cast<int32_t>(0x80000000u), buffer, sizeof buffer),
              VI_SUCCESS);
    EXPECT_STREQ(buffer, "Unknown Error 0x80000000");
    EXPECT_EQ(DDrStatus(static_cast<int32_t>(0xFFFFFFFFu)).GetString(), "Unknown Error 0xFFFFFFFF");
}

TEST(DDrStatus, DescriptionOfAStatusClipsLikeTheMessage)
{
    char buffer[8];
    EXPECT_EQ(DDrStatus::GetStatusDescription(VI_ERROR_TMO, buffer, sizeof buffer),
              MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_STREQ(buffer, "VISA Er");
    char full[256];
    EXPECT_EQ(DDrStatus::GetStatusDescription(VI_ERROR_TMO, full, sizeof full), VI_SUCCESS);
    EXPECT_STREQ(full, "VISA Error: VI_ERROR_TMO");
}

TEST(DDrStatus, LogApiStatusReturnsTheCode)
{
    EXPECT_EQ(DDrStatus().DDrLogApi_status(), VI_SUCCESS);
    EXPECT_EQ(DDrStatus(MORVANE_ERROR_ACQ_TIMEOUT).DDrLogApi_status(), MORVANE_ERROR_ACQ_TIMEOUT);
}

TEST(DDrStatus, InitStaticsMayRunMoreThanOnce)
{
    DDrStatus::InitStatics();
    DDrStatus::InitStatics();
    EXPECT_EQ(DDrStatus::GetStatusString(MORVANE_ERROR_ACQ_TIMEOUT), "MORVANE_ERROR_ACQ_TIMEOUT");
}

TEST(DDrStatus, DescriptionOfTheLastFileErrorNamesTheFileAndTheReason)
{
    UTlFile file(true);
    const std::string path = "/nonexistent-folder-of-the-status-test/missing.cal";
    ASSERT_FALSE(file.fopen(path, "rb"));
    char buffer[512];
    EXPECT_EQ(DDrStatus::GetStatusDescription(MORVANE_ERROR_FILE_NOT_FOUND, buffer, sizeof buffer),
              VI_SUCCESS);
    EXPECT_EQ(std::string(buffer),
              "ERROR: File was not found '" + path + "' (" + std::string(std::strerror(ENOENT)) + ")");
    EXPECT_EQ(DDrStatus::GetStatusDescription(MORVANE_ERROR_NO_ACCESS, buffer, sizeof buffer), VI_SUCCESS);
    EXPECT_STREQ(buffer, "ERROR: No Access");
}
