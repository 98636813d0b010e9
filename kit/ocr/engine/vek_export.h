// Marks a function of the module's flat interface; the version script exports the families.
#pragma once

#define VEK_EXPORT extern "C" __attribute__((visibility("default")))
