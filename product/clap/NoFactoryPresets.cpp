#include "FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Quill::Clap
{

// For a plug-in without factory programs: no discovery factory, no preset-load.
const FactoryPresetList& factoryPresetList()
{
    static constexpr FactoryPresetList list { "", nullptr, 0 };
    return list;
}

bool loadFactoryProgram (juce::AudioProcessor&, int)
{
    return false;
}

} // namespace Quill::Clap
