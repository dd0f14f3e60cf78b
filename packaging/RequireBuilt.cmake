# The first step of `cmake --install` (and of cpack): an installation holds
# the whole build or nothing of it, so a build that lacks any of the files it
# installs stops it before anything is copied. QUORRIN_BUILT_FILES names the
# list of those files, one a line.
file(STRINGS "${QUORRIN_BUILT_FILES}" built)
set(missing "")
foreach(file IN LISTS built)
    if(NOT EXISTS "${file}")
        list(APPEND missing "${file}")
    endif()
endforeach()
if(missing)
    list(JOIN missing "\n  " names)
    message(FATAL_ERROR
        "Nothing is installed: the build lacks files that the installation holds:\n"
        "  ${names}\n"
        "Build them first: cmake --build <build folder> --target installation")
endif()
