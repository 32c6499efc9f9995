# Resource tables: each folder of artwork and fonts becomes a static library whose generated
# namespace finds the files' bytes by identifier. The generator is our own so that the lookup
# compares names instead of trusting a hash alone.
include_guard(GLOBAL)

set(QUILL_PYTHON /usr/bin/python3 CACHE FILEPATH "Python that runs the build's generators (Debian's, standard library only)")
get_filename_component(quill_default_generator ${CMAKE_CURRENT_LIST_DIR}/../tools/binarydata/generate_binary_data.py ABSOLUTE)
set(QUILL_BINARY_DATA_GENERATOR ${quill_default_generator} CACHE FILEPATH "The family's resource table generator")
# A build folder configured before the generator moved into the library remembers where it was.
if(NOT EXISTS ${QUILL_BINARY_DATA_GENERATOR})
    set_property(CACHE QUILL_BINARY_DATA_GENERATOR PROPERTY VALUE ${quill_default_generator})
endif()

# The files of FOLDER that go into a table: no folders, dotfiles, read-me, licence or notes.
function(quill_resource_files FOLDER OUT_VAR)
    file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${FOLDER}/*")
    list(FILTER files EXCLUDE REGEX "/\\.[^/]*$")
    list(FILTER files EXCLUDE REGEX "/[Rr][Ee][Aa][Dd][Mm][Ee][^/]*$")
    list(FILTER files EXCLUDE REGEX "/[Ll][Ii][Cc][Ee][Nn][Ss][Ee][^/]*$")
    list(FILTER files EXCLUDE REGEX "\\.([Tt][Xx][Tt]|[Mm][Dd])$")
    list(SORT files)
    set(${OUT_VAR} ${files} PARENT_SCOPE)
endfunction()

# quill_add_resource_table(TARGET NAMESPACE FOLDER): a static library TARGET holding the files of
# FOLDER as the namespace NAMESPACE, with "NAMESPACE.h" on its public include path.
function(quill_add_resource_table TARGET NAMESPACE FOLDER)
    get_filename_component(folder ${FOLDER} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    quill_resource_files(${folder} files)
    set(out_dir ${CMAKE_BINARY_DIR}/resource_tables/${NAMESPACE})

    # The generator names its outputs; asking it keeps one rule for identifiers. A clash of
    # identifiers stops the configuration here rather than in the middle of a build.
    execute_process(
        COMMAND ${QUILL_PYTHON} ${QUILL_BINARY_DATA_GENERATOR} --list-outputs ${NAMESPACE} ${out_dir} ${files}
        OUTPUT_VARIABLE outputs
        ERROR_VARIABLE error
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Resource table ${NAMESPACE} from ${folder}: ${error}")
    endif()
    string(STRIP "${outputs}" outputs)
    string(REPLACE "\n" ";" outputs "${outputs}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUILL_BINARY_DATA_GENERATOR})

    # Unchanged outputs are not rewritten, so a changed image recompiles only its own source.
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND ${QUILL_PYTHON} ${QUILL_BINARY_DATA_GENERATOR} ${NAMESPACE} ${out_dir} ${files}
        DEPENDS ${files} ${QUILL_BINARY_DATA_GENERATOR}
        COMMENT "Generating resource table ${NAMESPACE}"
        VERBATIM)

    add_library(${TARGET} STATIC ${outputs})
    target_include_directories(${TARGET} PUBLIC ${out_dir})
    quill_hidden_symbols(${TARGET})
    set_target_properties(${TARGET} PROPERTIES
        QUILL_RESOURCE_FOLDER ${folder}
        QUILL_RESOURCE_FILES "${files}")
endfunction()
