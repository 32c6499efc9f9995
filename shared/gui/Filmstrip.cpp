#include "Filmstrip.h"

#include "CommonBinaryData.h"
#include "PluginBinaryData.h"

namespace Quill
{

namespace
{
juce::Image fromMemory (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

juce::Image loadProductImage (const char* identifier)
{
    int size = 0;
    const char* data = PluginBinaryData::getNamedResource (identifier, size);
    return fromMemory (data, size);
}

juce::Image loadCommonImage (const char* identifier)
{
    int size = 0;
    const char* data = CommonBinaryData::getNamedResource (identifier, size);
    return fromMemory (data, size);
}

} // namespace Quill
