# Shared build helpers.

# QUILLORA_SKIP_DIRS: folder names to leave out of a developer build.
set(QUILLORA_SKIP_DIRS "" CACHE STRING "Folder names to leave out of the build")

# Adds every direct sub-folder of DIR that has a CMakeLists.txt.
# A folder may opt out of the widget-free build by containing a file
# named GUI (it is then skipped when QUILLORA_CORE_ONLY is on).
function(quillora_add_subdirs dir)
    file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
    list(SORT children)
    foreach(child ${children})
        get_filename_component(sub ${child} DIRECTORY)
        if(QUILLORA_CORE_ONLY AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${sub}/GUI)
            continue()
        endif()
        if(sub IN_LIST QUILLORA_SKIP_DIRS)
            continue()
        endif()
        add_subdirectory(${dir}/${sub})
    endforeach()
endfunction()

# quillora_add_test(NAME n SOURCES ... LIBS ... [LABELS ...] [GUI] [NO_MAIN] [TIMEOUT s])
# One executable per unit, registered with CTest as one test. Tests run with
# the offscreen platform and know where the fixtures and the delivered
# database file are.
function(quillora_add_test)
    cmake_parse_arguments(T "GUI;NO_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(T_GUI AND QUILLORA_CORE_ONLY)
        return()
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE quillora_testsupport ${T_LIBS})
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
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${labels}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox;QUILLORA_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;QUILLORA_DB_TEMPLATE=${PROJECT_BINARY_DIR}/Database/quilloraDB.abs")
endfunction()
