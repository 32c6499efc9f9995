#include "EditorTestSupport.h"

using namespace EditorTest;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

struct EditorPicture : EditorFixture
{
};
} // namespace

TEST_F (EditorPicture, DefaultPanelRendersAt1280By379)
{
    auto& e = makeEditor();
    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_EQ (e.getHeight(), 379);
    runMessageLoop (100);
    const auto image = snapshot();
    EXPECT_TRUE (savePng (image, outputFolder().getChildFile ("editor-default.png")));
}
