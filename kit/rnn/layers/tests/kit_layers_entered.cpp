#include "kit_layers.h"

#include <gtest/gtest.h>

namespace
{

// The kit's layers enter the registry before any test builds a network of them.
class KitLayersEntered : public ::testing::Environment
{
public:
    void SetUp() override { caffe::register_kit_layers(); }
};

const ::testing::Environment* const kit_layers = ::testing::AddGlobalTestEnvironment(new KitLayersEntered);

} // namespace
