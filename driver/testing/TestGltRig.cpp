#include "TestGltRig.h"

TestGltRig::TestGltRig(vmemodel::Glt9066Card::Mezzanine mezzanine)
    : card(std::make_unique<vmemodel::Glt9066Card>(vme.modules[0], mezzanine)), m_map(WithRom(vme, *card)),
      regs(m_map.regs)
{}

TestVmeRig& TestGltRig::WithRom(TestVmeRig& vme, const vmemodel::Glt9066Card& card)
{
    card.InstallRom(*vme.crate.Slot(3));
    return vme;
}
