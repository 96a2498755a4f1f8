#include "SC_IdentityRecord.h"

#include "MvSCl4.h"
#include "SC_Identity.h"

#include <QByteArray>

#include <cstring>

static_assert(sizeof(MvSC_Identity) == 80, "the identity record is 80 bytes");

void SC_IdentityRecord::Fill(const SC_Identity& identity, int32_t index, int32_t id, MvSC_Identity& record)
{
    // The fields are read into a record of our own and copied whole: a read
    // that runs out of memory leaves the caller's record as it was.
    MvSC_Identity filled = {};
    filled.index = index;
    filled.instrumentClass = identity.Class();
    filled.id = id;
    const QByteArray model =
        identity.Model().toLatin1().left(static_cast<qsizetype>(sizeof filled.model) - 1);
    std::memcpy(filled.model, model.constData(), static_cast<size_t>(model.size()));
    filled.serialNumber = identity.SerialNumber();
    filled.bus = identity.Bus();
    filled.logicalDevice = identity.LogicalDevice();
    filled.crateNumber = identity.CrateNumber();
    filled.posInCrate = identity.PosInCrate();
    filled.channels = identity.Channels();
    filled.modules = identity.Modules();
    filled.totExtTr = identity.TotExtTr();
    filled.confExtTr = identity.ConfExtTr();
    record = filled;
}
