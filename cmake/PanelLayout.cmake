# The front panel's layout lives in one data file that the artwork scripts read as it is and the
# editor reads as C++ rows written here at configure time: no build step, so nothing to order
# before the artwork's checks or the editor's compile, and an edited file configures again.

# _quill_panel_rect(OUT JSON KEY...): the [x, y, width, height] at KEY... as C++ braces.
function(_quill_panel_rect OUT json)
    set(numbers "")
    foreach(i RANGE 3)
        string(JSON n GET "${json}" ${ARGN} ${i})
        list(APPEND numbers ${n})
    endforeach()
    list(JOIN numbers ", " joined)
    set(${OUT} "{ ${joined} }" PARENT_SCOPE)
endfunction()

# _quill_panel_filmstrip(OUT FOLDER FILE): the resource identifier of an image of the product's
# table ("KnobALeft.png" is "KnobALeft_png"); stops the configuration when there is no such image.
function(_quill_panel_filmstrip OUT folder file)
    if(NOT EXISTS "${folder}/${file}")
        message(FATAL_ERROR "panel layout: no image ${file} in ${folder}")
    endif()
    string(REPLACE "." "_" identifier "${file}")
    set(${OUT} "${identifier}" PARENT_SCOPE)
endfunction()

# quill_panel_layout_rows(JSON_FILE IMAGE_FOLDER OUT_FILE): writes OUT_FILE with the layout's
# rows as initialisers of the types in product/PanelLayout.h.
function(quill_panel_layout_rows JSON_FILE IMAGE_FOLDER OUT_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${JSON_FILE}")
    file(READ "${JSON_FILE}" json)
    file(RELATIVE_PATH source "${PROJECT_SOURCE_DIR}" "${JSON_FILE}")

    set(text "// Written by CMake from ${source}: edit that file, not this one.\n\n")
    string(APPEND text "inline constexpr PanelControl panelControls[] = {\n")
    string(JSON count LENGTH "${json}" controls)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON id GET "${json}" controls ${i} control)
        string(JSON part GET "${json}" controls ${i} part)
        if(NOT part MATCHES "^(knob|toggle|threeWaySwitch)$")
            message(FATAL_ERROR "panel layout: ${id} is a '${part}'; a control is a knob, toggle or threeWaySwitch")
        endif()
        string(JSON file GET "${json}" controls ${i} filmstrip)
        _quill_panel_filmstrip(filmstrip "${IMAGE_FOLDER}" "${file}")
        _quill_panel_rect(bounds "${json}" controls ${i} bounds)
        string(JSON lower ERROR_VARIABLE absent GET "${json}" controls ${i} lowerFrameWhenOn)
        if(lower)
            set(lower true)
        else()
            set(lower false)
        endif()
        string(APPEND text "    { \"${id}\", PanelPart::${part}, \"${filmstrip}\", ${bounds}, ${lower} },\n")
    endforeach()
    string(APPEND text "};\n\n")

    string(JSON file GET "${json}" needle filmstrip)
    _quill_panel_filmstrip(filmstrip "${IMAGE_FOLDER}" "${file}")
    string(JSON frames GET "${json}" needle frames)
    _quill_panel_rect(bounds "${json}" needle bounds)
    string(APPEND text "inline constexpr PanelImage panelNeedle { \"${filmstrip}\", ${frames}, ${bounds} };\n")
    _quill_panel_rect(bounds "${json}" nameplate)
    string(APPEND text "inline constexpr PanelRect panelNameplate ${bounds};\n")
    string(JSON x GET "${json}" versionLabel 0)
    string(JSON y GET "${json}" versionLabel 1)
    string(APPEND text "inline constexpr PanelPoint panelVersionLabel { ${x}, ${y} };\n")

    file(GENERATE OUTPUT "${OUT_FILE}" CONTENT "${text}")
endfunction()
