#pragma once

// Files as bytes, for tests of what the library reads and writes; the product's tests use them too.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <string>
#include <vector>

namespace QuillTest
{

inline std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return {};
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

inline bool writeBytes (const juce::File& file, const std::string& bytes)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && out.write (bytes.data(), bytes.size());
}

// The settings file as the library writes it: three properties in the framework's multi-line layout.
inline std::string settingsJson (const char* knobMode, const char* sensitivity, const char* size)
{
    return std::string ("{\r\n  \"knob_mode\": \"") + knobMode + "\",\r\n  \"knob_sensitivity\": \"" + sensitivity
           + "\",\r\n  \"gui_size\": \"" + size + "\"\r\n}";
}

// Names in a folder, hidden files included: a failed write must leave no temporary file behind.
inline std::vector<std::string> folderEntries (const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.push_back (entry.getFile().getFileName().toStdString());
    std::sort (names.begin(), names.end());
    return names;
}

} // namespace QuillTest
