#pragma once

#include "../shared/gui/BaseEditor.h"

namespace Quill
{

class FerrovoxProcessor;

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
