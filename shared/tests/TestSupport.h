#pragma once

// Shared by the library's framework tests: the framework's start-up, the test product, and
// the helpers of HostSupport.h.

#include "HostSupport.h"
#include "TestProduct.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TestSupport
{

struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// One environment for the whole executable, however many test files include this header.
inline const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

using namespace QuillTest;

} // namespace TestSupport
