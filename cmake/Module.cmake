# tovi_module(<name> [SHARED] [TSAN] [DEPS <targets...>] [TEST_DEPS <targets...>])
#
# A module lives in the current source folder:
#   include/     public headers
#   src/         the library (*.cpp, *.c)
#   tests/*.cpp  GoogleTest sources, built into <name>_tests when present
# Sources are globbed, so adding a file needs no edit here.
# TSAN: the module's tests are concurrency tests and also run in the ThreadSanitizer build.
if(TOVI_SANITIZE MATCHES "thread")
  set(TOVI_TSAN_BUILD ON)
  # Builds just the concurrency tests and what they need.
  add_custom_target(tovi_tsan_tests)
else()
  set(TOVI_TSAN_BUILD OFF)
endif()

function(tovi_module name)
  cmake_parse_arguments(M "SHARED;TSAN" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(NOT _srcs)
    # Headers only, so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  else()
    # Public headers are sources too, so Qt's moc finds the QObject classes they declare.
    file(GLOB_RECURSE _hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
    if(M_SHARED)
      add_library(${name} SHARED ${_srcs} ${_hdrs})
    else()
      add_library(${name} STATIC ${_srcs} ${_hdrs})
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    tovi_warnings(${name})
  endif()
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(_tests)
    set(_flag "")
    if(M_TSAN)
      set(_flag TSAN)
    endif()
    tovi_test(${name}_tests ${_flag} SOURCES ${_tests} DEPS ${name} ${M_TEST_DEPS})
  endif()
endfunction()

# The leak checker's list of leaks inside the libraries the tests drive.
set(TOVI_TEST_ENVIRONMENT
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0")

# tovi_test(<target> SOURCES <files...> DEPS <targets...> [TSAN])
# A GoogleTest executable registered with ctest. In the ThreadSanitizer build only TSAN tests exist.
function(tovi_test target)
  cmake_parse_arguments(T "TSAN" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TOVI_BUILD_TESTS)
    return()
  endif()
  add_executable(${target} ${T_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE TOVI_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  tovi_warnings(${target})
  set_property(TARGET ${target} PROPERTY TOVI_IS_TEST ON)
  if(TOVI_TSAN_BUILD)
    if(NOT T_TSAN)
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
      return()
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600 LABELS tsan)
    add_dependencies(tovi_tsan_tests ${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600 ENVIRONMENT "${TOVI_TEST_ENVIRONMENT}")
  endif()
endfunction()

# TOVI_WERROR (set by ./dev test) makes every warning of our own code an error.
option(TOVI_WERROR "Treat warnings in our own code as errors" OFF)
function(tovi_warnings target)
  # GCC 12 reports the coroutine frame's sized operator delete as mismatched with its operator new
  # (a false positive on every asio::awaitable under -O2); the sanitizers catch real mismatches.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter
                                           $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
  if(TOVI_WERROR)
    # GCC 12's may-be-uninitialized analysis misfires on std::optional members under the
    # sanitizers; it stays a warning.
    target_compile_options(${target} PRIVATE -Werror -Wno-error=maybe-uninitialized)
  endif()
endfunction()

# tovi_desktop_test(<target> SOURCES <files...> DEPS <targets...>)
# A GoogleTest executable that runs on the headless desktop (tests/desktop); labelled `desktop`.
# Not built in the ThreadSanitizer build.
function(tovi_desktop_test target)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TOVI_BUILD_TESTS OR TOVI_TSAN_BUILD)
    return()
  endif()
  add_executable(${target} ${T_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${T_DEPS} tovi_desktop GTest::gmock GTest::gtest GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE TOVI_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  tovi_warnings(${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600 LABELS desktop
                       ENVIRONMENT "${TOVI_TEST_ENVIRONMENT}")
endfunction()

# tovi_qml_module(<target> URI <uri> [QML_FILES <files...>] [DEPENDS <uris...>])
# Makes the module <target> (made by tovi_module) the QML module <uri>: its QML files are compiled
# ahead of time by qmlcachegen and built into the library's resources, with the module's qmldir,
# under the engine's default import path (qrc:/qt-project.org/imports), so any engine finds the
# module without an import path; the types its headers mark QML_ELEMENT are registered when the
# module is imported (the library is its own static plugin, imported by whatever links it).
# DEPENDS: the modules whose types the module's C++ types use. Every file is checked by qmllint (target all_qmllint; ./dev test fails on a warning).
function(tovi_qml_module target)
  cmake_parse_arguments(Q "" "URI" "QML_FILES;DEPENDS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Qml)
  # Files lie in the module's root whatever folder of the sources holds them.
  foreach(_f ${Q_QML_FILES})
    get_filename_component(_name ${_f} NAME)
    set_source_files_properties(${_f} PROPERTIES QT_RESOURCE_ALIAS ${_name})
  endforeach()
  qt_add_qml_module(${target} URI ${Q_URI} VERSION 1.0 PLUGIN_TARGET ${target}
                    RESOURCE_PREFIX /qt-project.org/imports DEPENDENCIES QtQuick ${Q_DEPENDS} QML_FILES ${Q_QML_FILES})
  # The C++ qmlcachegen writes is Qt's, not ours: its warnings (GCC's false positives inside Qt's
  # headers) are not reported.
  foreach(_f ${Q_QML_FILES})
    get_filename_component(_base ${_f} NAME_WE)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/${target}_qml/${_base}_qml.cpp
                                TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -w)
  endforeach()
  # A static plugin (Qt marks only the plugin targets it creates itself).
  target_compile_definitions(${target} PRIVATE QT_STATICPLUGIN)
  # The generated type registration includes each registered header by its bare name.
  file(GLOB_RECURSE _hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
  set(_dirs "")
  foreach(_h ${_hdrs})
    get_filename_component(_d ${_h} DIRECTORY)
    list(APPEND _dirs ${_d})
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  target_include_directories(${target} PRIVATE ${_dirs})
endfunction()

# tovi_add_subfolders(): adds every subfolder of the current folder that has a CMakeLists.txt,
# in name order (app/kit, app/platform, app/ui and the area benchmarks are one module a folder).
function(tovi_add_subfolders)
  file(GLOB _folders LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _folders)
  foreach(_folder ${_folders})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/CMakeLists.txt)
      add_subdirectory(${_folder})
    endif()
  endforeach()
endfunction()
