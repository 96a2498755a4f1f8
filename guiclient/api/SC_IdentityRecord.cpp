#include "SC_IdentityRecord.h"

#include "MvSCl4.h"
#include "SC_Identity.h"

#include <QByteArray>

#include <cstring>

static_assert(sizeof(MvSC_Identity) == 80, "the identity record is 80 bytes");

void SC_IdentityRecord::Fill(const SC_Identity& identity, int32_t index, int32_t id, MvSC_Identity& record)
{
    record.index = index;
    record.instrumentClass = identity.Class();
    record.id = id;
    const QByteArray model =
        identity.Model().toLatin1().left(static_cast<qsizetype>(sizeof record.model) - 1);
    std::memset(record.model, 0, sizeof record.model);
    std::memcpy(record.model, model.constData(), static_cast<size_t>(model.size()));
    record.serialNumber = identity.SerialNumber();
    record.bus = identity.Bus();
    record.logicalDevice = identity.LogicalDevice();
    record.crateNumber = identity.CrateNumber();
    record.posInCrate = identity.PosInCrate();
    record.channels = identity.Channels();
    record.modules = identity.Modules();
    record.totExtTr = identity.TotExtTr();
    record.confExtTr = identity.ConfExtTr();
}
