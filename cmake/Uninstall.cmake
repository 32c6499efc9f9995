# Removes what the last `cmake --install` of a build put in place, as listed in its manifest, and
# the bundle and manual folders that are left empty. The manifest lists paths without DESTDIR:
# an installation made with DESTDIR is removed with the same DESTDIR set. Run as:
#   cmake -DMANIFEST=<build>/install_manifest.txt -P cmake/Uninstall.cmake
# (or `cmake --build <build> --target uninstall`).

if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "Nothing to uninstall: '${MANIFEST}' does not exist; it is written by cmake --install.")
endif()

file(STRINGS "${MANIFEST}" installed)
set(folders)
foreach(listed IN LISTS installed)
    set(path "$ENV{DESTDIR}${listed}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
        file(REMOVE "${path}")
        message(STATUS "Removed ${path}")
    endif()
    get_filename_component(folder "${path}" DIRECTORY)
    list(APPEND folders "${folder}")
endforeach()

# Only our own folders go, and only when empty: never the user's bin or share folders.
function(remove_if_ours_and_empty folder)
    if(NOT IS_DIRECTORY "${folder}")
        return()
    endif()
    if(NOT folder MATCHES "(Ferrovox\\.vst3|Ferrovox\\.lv2|/Quillmore/Manuals|/Quillmore)(/|$)")
        return()
    endif()
    file(GLOB entries LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(entries)
        return()
    endif()
    file(REMOVE_RECURSE "${folder}")
    message(STATUS "Removed ${folder}")
    get_filename_component(parent "${folder}" DIRECTORY)
    remove_if_ours_and_empty("${parent}")
endfunction()

list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
    remove_if_ours_and_empty("${folder}")
endforeach()
