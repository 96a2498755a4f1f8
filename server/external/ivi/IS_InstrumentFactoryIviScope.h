#pragma once

#include "IS_InstrumentFactoryBase.h"

// The detection of the IVI scopes (class 5): every logical name listed in
// "IviScope/LogicalNames" with the number 2 is opened through the class
// driver, its identity read and, when valid, made an instrument of the
// class its maker calls for (Tektronix, the maker's own, any other). Only
// a completed instrument (both machines running) joins the server.
class IS_InstrumentFactoryIviScope : public IS_InstrumentFactoryBase
{
public:
    // Enters the class driver's calls and status report into the core's
    // table and this factory into the server's.
    static void RegisterWithServer();

    IS_InstrumentFactoryIviScope();

    int32_t Detect(IS_InstrumentList& list) override;
    // There are no simulated IVI scopes: nothing is declared.
    int32_t CreateSimulatedModule(const IS_InstrumentDefinition& definition, uint32_t* handle) override;
    int32_t InstrumentClass() const override;
    // Null: scopes are made by the detection only.
    std::unique_ptr<IS_InstrumentBase> CreateInstrument(std::unique_ptr<IS_IdentityBase> identity) override;

    // The instrument of a valid identity, chosen by its maker's text;
    // initialised. Null when it did not complete. The identity is taken
    // once the instrument is allocated: one that could not be leaves it,
    // and its session, with the caller.
    static std::unique_ptr<IS_InstrumentBase> MakeScope(std::unique_ptr<IS_IdentityBase>&& identity);
};
