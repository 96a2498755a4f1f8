#include "UTlStamp.h"

#include "UTlMutex.h"
#include "UTlMutexLocker.h"

int64_t UTlStamp::s_refstamp = UTlStamp::InitialStamp;
UTlMutex UTlStamp::s_refMutex;

UTlStamp::~UTlStamp() = default;

void UTlStamp::Update()
{
    const UTlMutexLocker lock(&s_refMutex);
    m_stamp = ++s_refstamp;
}
