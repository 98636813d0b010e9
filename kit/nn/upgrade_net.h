// Upgrades of network descriptions written in the framework's older forms, each run by
// UpgradeNetAsNeeded while a description is read: true when the description held that form.
#pragma once

#include "caffe.pb.h"

#include <string>

namespace caffe
{

// Layers written as V0 descriptions (a V1 layer holding a `layer`) become V1 layers; a V0
// padding layer is folded into the convolution or pooling it fed. The V1 form is upgraded after.
bool UpgradeV0Net(const std::string& source, NetParameter* param);
// The data layers' own scale, mean file, crop size and mirror move into their transform_param.
bool UpgradeNetDataTransformation(const std::string& source, NetParameter* param);
// BatchNorm layers written with three parameter specs (for statistics that are never learned)
// lose them.
bool UpgradeNetBatchNorm(const std::string& source, NetParameter* param);

} // namespace caffe
