/*
 * Decodes image resources through the framework's image cache and gives an empty image for null or
 * empty data.
 */
#include "Filmstrip.h"

#include "CommonBinaryData.h"

namespace Quill
{

juce::Image imageFromMemory (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image loadCommonImage (const char* identifier)
{
    int size = 0;
    const char* data = CommonBinaryData::getNamedResource (identifier, size);
    return imageFromMemory (data, size);
}

} // namespace Quill
