# Helpers shared by every folder's CMakeLists.txt.

# tav_test(NAME <name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest program, run by CTest in a private configuration folder with the
# headless display, so no test touches the user's files or needs a desktop.
function(tav_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  # `if (cond) EXPECT_...` is a normal way to write a test; GoogleTest's macros make GCC warn about it.
  target_compile_options(${T_NAME} PRIVATE -Wno-dangling-else)
  set(home ${CMAKE_BINARY_DIR}/testhome/${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "XDG_CONFIG_HOME=${home}/config;XDG_RUNTIME_DIR=${home}/run;HOME=${home};TAV_DISPLAY=headless;TAV_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data"
    TIMEOUT 600)
endfunction()

# tav_bench(NAME <name> SOURCES <files...> LIBS <targets...>)
function(tav_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${B_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt.
macro(tav_add_subfolders)
  file(GLOB _tav_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _tav_children)
  foreach(_tav_child IN LISTS _tav_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_tav_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_tav_child}/CMakeLists.txt)
      add_subdirectory(${_tav_child})
    endif()
  endforeach()
endmacro()

# tav_subsystem(<target> DEPS <targets...>)
# The library of one subsystem folder: every .cpp below the folder. Static, but shared in the
# sanitizer build, where each of the many test programs would otherwise carry its own
# instrumented copy of every library it uses.
# Public headers sit in the folder and are included as "<folder>/<file>.h".
function(tav_subsystem target)
  cmake_parse_arguments(S "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A sub-folder with a CMakeLists.txt of its own builds its own library.
  file(GLOB_RECURSE _own LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_o IN LISTS _own)
    get_filename_component(_odir ${_o} DIRECTORY)
    list(FILTER _src EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${_odir}/")
  endforeach()
  if(_src)
    add_library(${target} ${TAV_SUBSYSTEM_KIND} ${_src})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC platform ${S_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE platform ${S_DEPS})
  endif()
endfunction()

# tav_subsystem_tests(<prefix> LIBS <targets...>): each *_test.cpp in the current
# folder becomes one test program <prefix>_<name>.
function(tav_subsystem_tests prefix)
  cmake_parse_arguments(S "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src IN LISTS _tests)
    get_filename_component(name ${src} NAME_WE)
    tav_test(NAME ${prefix}_${name} SOURCES ${src} LIBS ${S_LIBS} platform_internal)
  endforeach()
endfunction()
