# The product's resource table. The function, and the family's own table of shared artwork and
# fonts (quill_common_resources), belong to the library in shared/.
include(${PROJECT_SOURCE_DIR}/shared/cmake/QuillResources.cmake)

# Overridable so that artwork in progress can be tried without touching the committed files.
set(FERROVOX_PRODUCT_RESOURCE_FOLDER ${PROJECT_SOURCE_DIR}/resources/product CACHE PATH "Folder of the product's artwork")
quill_add_resource_table(ferrovox_plugin_resources PluginBinaryData ${FERROVOX_PRODUCT_RESOURCE_FOLDER})
