# Shared build helpers.

# QUILLORA_SKIP_DIRS: folder names to leave out of a developer build.
set(QUILLORA_SKIP_DIRS "" CACHE STRING "Folder names to leave out of the build")

# quillora_add_subdirs(dir... [GUI dir...])
# Adds the listed sub-folders of the current folder in the order given. The
# folders after GUI hold widgets: the widget-free build (QUILLORA_CORE_ONLY)
# leaves them out. Together with the GUI mark of quillora_add_test this is
# the only place that decides what belongs to the widget-free build.
function(quillora_add_subdirs)
    cmake_parse_arguments(S "" "" "GUI" ${ARGN})
    set(dirs ${S_UNPARSED_ARGUMENTS})
    if(NOT QUILLORA_CORE_ONLY)
        list(APPEND dirs ${S_GUI})
    endif()
    foreach(sub ${dirs})
        if(sub IN_LIST QUILLORA_SKIP_DIRS)
            continue()
        endif()
        add_subdirectory(${sub})
    endforeach()
endfunction()

# quillora_add_test(NAME n SOURCES ... LIBS ... [INCLUDES dir...] [LABELS ...]
#                   [GUI] [NO_MAIN] [PROGRAM target] [DEPENDS target...]
#                   [DEFINES definition...] [ENVIRONMENT var=value...] [TIMEOUT s])
# One executable per unit, registered with CTest as one test. Tests run with
# the offscreen platform and know where the fixtures and the delivered
# database file are. A GUI test is left out of the widget-free build. PROGRAM
# names a program the test starts: it is built first and its path is the
# macro QUILLORA_BINARY; DEPENDS names further targets built first and
# DEFINES adds compile definitions; ENVIRONMENT sets variables after the
# defaults (a later value of a variable wins).
function(quillora_add_test)
    cmake_parse_arguments(T "GUI;NO_MAIN" "NAME;TIMEOUT;PROGRAM" "SOURCES;LIBS;LABELS;INCLUDES;DEPENDS;DEFINES;ENVIRONMENT" ${ARGN})
    if(T_GUI AND QUILLORA_CORE_ONLY)
        return()
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE quillora_testsupport ${T_LIBS})
    if(T_INCLUDES)
        target_include_directories(${T_NAME} PRIVATE ${T_INCLUDES})
    endif()
    if(T_DEPENDS)
        add_dependencies(${T_NAME} ${T_DEPENDS})
    endif()
    if(T_DEFINES)
        target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINES})
    endif()
    if(T_PROGRAM)
        add_dependencies(${T_NAME} ${T_PROGRAM})
        target_compile_definitions(${T_NAME} PRIVATE QUILLORA_BINARY="$<TARGET_FILE:${T_PROGRAM}>")
    endif()
    if(T_GUI)
        target_link_libraries(${T_NAME} PRIVATE Qt6::Widgets Qt6::Test)
    endif()
    # A Qt application object around GoogleTest, unless the test has its own main().
    if(NOT T_NO_MAIN)
        if(T_GUI)
            target_link_libraries(${T_NAME} PRIVATE quillora_test_main_gui)
        else()
            target_link_libraries(${T_NAME} PRIVATE quillora_test_main)
        endif()
    endif()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set(labels ${T_LABELS})
    if(NOT T_GUI)
        list(APPEND labels core)
    else()
        list(APPEND labels gui)
    endif()
    set(environment "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox;QUILLORA_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;QUILLORA_DB_TEMPLATE=${PROJECT_BINARY_DIR}/Database/quilloraDB.abs")
    list(APPEND environment ${T_ENVIRONMENT})
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${labels}"
        ENVIRONMENT "${environment}")
endfunction()
