# Automoc scans only the headers it knew at its last run; when the glob adds or
# drops a file, its stamp is removed so the next build scans again and a new
# Q_OBJECT class is never left without its moc.
function(morvanta_rescan_moc_on_new_files target sources)
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
    set(previous "")
    if(EXISTS ${list_file})
        file(READ ${list_file} previous)
    endif()
    if(NOT previous STREQUAL "${sources}")
        file(WRITE ${list_file} "${sources}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
endfunction()

# One static library per subsystem folder. Sources are collected from the folder
# (and its sub-folders) so that adding a class pair needs no edit here.
set(MORVANTA_WARNINGS -Wall -Wextra)

# EXCLUDE names files of the folder that belong to another target (a program's main).
function(morvanta_subsystem_library name)
    cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(excluded ${ARG_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    if(NOT sources)
        # A folder with no code yet still takes part in the dependency chain.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_LINKS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    morvanta_rescan_moc_on_new_files(${name} "${sources}")
    # Headers that include a form's generated "ui_*.h" are used by other targets too.
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/include)
    target_compile_options(${name} PRIVATE ${MORVANTA_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# One GoogleTest executable per subsystem, sharing the test main and fixtures.
function(morvanta_subsystem_tests name)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    morvanta_rescan_moc_on_new_files(${name} "${sources}")
    target_compile_options(${name} PRIVATE ${MORVANTA_WARNINGS})
    target_link_libraries(${name} PRIVATE morvanta_test_common ${ARG_LINKS})
    if(TARGET morvanta_tsan_qt)
        target_link_libraries(${name} PRIVATE morvanta_tsan_qt)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 600)
    # The environment is a list: through gtest_discover_tests' PROPERTIES its
    # semicolons would split it into property names, so the discovered tests
    # get it from a file of their own that ctest reads after the discovery.
    set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
    file(WRITE ${environment_file}
        "if(${name}_TESTS)\n"
        "    set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${MORVANTA_TEST_ENVIRONMENT}]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()
