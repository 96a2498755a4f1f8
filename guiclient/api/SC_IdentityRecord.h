#pragma once

#include <cstdint>

class SC_Identity;
struct MvSC_Identity;

// The 80-byte identity record of the C interface, filled field by field
// from an instrument's identity.
namespace SC_IdentityRecord {

// Every byte of the record is written, or none when a read runs out of
// memory: a model longer than the field is cut to the 31 characters that
// fit with the zero, the rest of the field zeros.
void Fill(const SC_Identity& identity, int32_t index, int32_t id, MvSC_Identity& record);

} // namespace SC_IdentityRecord
