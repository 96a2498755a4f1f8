#include "GEnChannelSetup.h"

#include "TRcChanDesc.h"

GEnChannelSetup::GEnChannelSetup(UTlAttrList&, const TRcChanDesc& chanDesc, const UTlSetupBase::Visibility&)
    : m_userChanNbr(chanDesc.GetUserChanNbr()), m_genDacBits(chanDesc.GetNbrOfDataBits())
{}
