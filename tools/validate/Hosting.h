#pragma once

// The validator loads plug-ins through the hosting layer it shares with the host tests.

#include "PluginHost.h"

namespace Quill::Validate
{

using Hosting::Format;
using Hosting::LoadError;
using Hosting::PluginHost;
using Hosting::pumpMessages;

} // namespace Quill::Validate
