#include "TestSb2Rig.h"
#include "TestZkbus2EndToEndCases.h"

INSTANTIATE_TYPED_TEST_SUITE_P(TestSb2Family, TestZkbus2ReadArray, ::testing::Types<TestSb2Rig>);
