#pragma once

#include "shared/gui/BaseEditor.h"

namespace Quill
{

class FerrovoxProcessor;

// An image of the product's artwork by identifier ("KnobALeft_png"); empty when there is none.
juce::Image loadProductImage (const char* identifier);

// The product as its editor presents it: names, version, artwork and web addresses.
ProductInfo makeProductInfo();

// The compressor's front panel: thirteen controls and the VU needle on the photographed panel.
class FerrovoxEditor final : public BaseEditor
{
public:
    explicit FerrovoxEditor (FerrovoxProcessor& p);
    ~FerrovoxEditor() override;

private:
    void setLinkEnabled (bool shouldBeEnabled);

    FerrovoxProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FerrovoxEditor)
};

} // namespace Quill
