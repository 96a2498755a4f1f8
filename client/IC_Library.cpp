#include "IC_Library.h"

#include "IC_ServerList.h"
#include "IS_InstrumentFactoryDDGen.h"
#include "IS_InstrumentFactoryIviScope.h"
#include "IS_InstrumentFactoryMvBase.h"
#include "IS_ServerHooks.h"
#include "IS_StorageStateMachine.h"

void IC_Library::Register()
{
    IS_InstrumentFactoryMvBase::RegisterFactories();
    IS_StorageStateMachine::RegisterWithServer();
    IS_InstrumentFactoryDDGen::RegisterWithServer();
    IS_InstrumentFactoryIviScope::RegisterWithServer();
    IS_ServerHooks::SetServerOptionsText(&IC_ServerList::ServerOptions);
}

namespace {

// Every table is a function-local static, ready before any constructor, so
// the order of static initialisation does not matter.
[[maybe_unused]] const bool RegisteredAtLoad = (IC_Library::Register(), true);

} // namespace
