/*
 * Gives the CLAP preset code this product's factory programs: their names, collected at compile
 * time from factoryPrograms, and a loader that hands an index to the processor's own loadProgram.
 */
#include "FactoryPresets.h"

#include "../Parameters.h"

#include <shared/base_processor/BaseProcessor.h>

#include <array>

namespace Quill::Clap
{

namespace
{
// Built once at compile time, in factoryPrograms order, so each name's position is that program's
// index there.
constexpr auto presetNames = [] {
    std::array<const char*, factoryPrograms.size()> names {};
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = factoryPrograms[i].name;
    return names;
}();
} // namespace

const FactoryPresetList& factoryPresetList()
{
    static constexpr FactoryPresetList list { "Ferrovox factory presets", presetNames.data(), presetNames.size() };
    return list;
}

bool loadFactoryProgram (juce::AudioProcessor& processor, int index)
{
    // A processor that is not a BaseProcessor, or an index outside 0 to getNumPrograms() - 1,
    // loads nothing and gives false.
    auto* product = dynamic_cast<BaseProcessor*> (&processor);
    if (product == nullptr || ! juce::isPositiveAndBelow (index, product->getNumPrograms()))
        return false;
    product->loadProgram (index);
    return true;
}

} // namespace Quill::Clap
