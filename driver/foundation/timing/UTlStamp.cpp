#include "UTlStamp.h"
#include "UTlKeptTable.h"

#include "UTlMutex.h"
#include "UTlMutexLocker.h"

int64_t UTlStamp::s_refstamp = UTlStamp::InitialStamp;

// Never destroyed by exit (an unload deletes it): a thread that builds or configures an instrument while the
// program ends stamps its setups after exit has run the destructors of
// statics.
UTlMutex& UTlStamp::RefMutex()
{
    static UTlMutex& mutex = UTlKeptTable::Make<UTlMutex>();
    return mutex;
}

UTlStamp::~UTlStamp() = default;

void UTlStamp::Update()
{
    const UTlMutexLocker lock(&RefMutex());
    m_stamp = ++s_refstamp;
}
