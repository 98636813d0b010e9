#include "nn_common.h"

#include <gtest/gtest.h>

namespace
{

// Fillers draw from the framework's generator, seeded from the system by default; the tests'
// tolerances are set for particular weights, so every run starts from the same seed.
class FixedSeed : public ::testing::Environment
{
public:
    void SetUp() override { caffe::Caffe::set_random_seed(20261219); }
};

const ::testing::Environment* const fixed_seed = ::testing::AddGlobalTestEnvironment(new FixedSeed);

} // namespace
