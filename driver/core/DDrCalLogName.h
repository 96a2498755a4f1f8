#pragma once

#include <string>

// The name of a module's calibration log, "sn<serial>_cal.log". The serial
// comes from the module's EEPROM: anything in it but letters, digits, '-' and
// '_' becomes '_', so the name can neither leave the calibration folder nor
// hide the file.
std::string DDrCalLogName(const std::string& serial);
