#pragma once

#include "ProductInfo.h"

namespace Quill
{

class BaseProcessor;

// The "Plugin/DAW Info..." text: product, format, system, host and the last audio settings.
juce::String buildPluginInfoReport (const ProductInfo& product, const BaseProcessor& processor);

} // namespace Quill
