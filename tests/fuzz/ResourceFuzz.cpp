// Names looked up in both resource tables, as the editor's controls do with the identifiers
// they are given. A name is found only when it is an identifier of the table, and then with
// exactly that resource's bytes, every one of which must be readable.

#include "FuzzSupport.h"

#include "CommonBinaryData.h"
#include "PluginBinaryData.h"

#include <cstring>
#include <string>

namespace
{
using Quill::Fuzz::require;

struct Table
{
    const char* (*getNamedResource) (const char*, int&) noexcept;
    const char* (*getNamedResourceOriginalFilename) (const char*) noexcept;
    const char* const* names;
    const char* const* originals;
    int count;
};

const Table tables[] = {
    { PluginBinaryData::getNamedResource, PluginBinaryData::getNamedResourceOriginalFilename,
      PluginBinaryData::namedResourceList, PluginBinaryData::originalFilenames, PluginBinaryData::namedResourceListSize },
    { CommonBinaryData::getNamedResource, CommonBinaryData::getNamedResourceOriginalFilename,
      CommonBinaryData::namedResourceList, CommonBinaryData::originalFilenames, CommonBinaryData::namedResourceListSize },
};

void check (const std::string& name, const Table& table)
{
    int size = -1;
    const char* bytes = table.getNamedResource (name.c_str(), size);
    const char* original = table.getNamedResourceOriginalFilename (name.c_str());

    int listed = -1;
    for (int i = 0; i < table.count; ++i)
        if (std::strcmp (table.names[i], name.c_str()) == 0)
            listed = i;

    if (listed < 0)
    {
        require (bytes == nullptr && size == 0, "an unknown name gives null and size 0");
        require (original == nullptr, "an unknown name has no original file name");
        return;
    }

    require (bytes != nullptr && size > 0, "a listed identifier is found");
    require (original == table.originals[listed], "the original file name of the same entry");

    // Reads the whole resource: a size larger than its array is an overflow the sanitizer sees.
    unsigned sum = 0;
    for (int i = 0; i < size; ++i)
        sum += (unsigned char) bytes[i];
    require (sum > 0, "a resource is not all zero bytes");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The lookups take zero-terminated strings: the name ends at the first zero byte.
    const std::string name (reinterpret_cast<const char*> (data), strnlen (reinterpret_cast<const char*> (data), size));
    for (const auto& table : tables)
        check (name, table);
    return 0;
}
