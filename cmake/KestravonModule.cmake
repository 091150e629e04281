# kestravon_module(NAME [FLAT] [DEPS target...] [LIBS lib...])
# One static library per folder under src/, built from every .cc in that folder
# (and its subfolders unless FLAT), so a module gains files without touching the build.
function(kestravon_module name)
  cmake_parse_arguments(M "FLAT" "" "DEPS;LIBS" ${ARGN})
  if(M_FLAT)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  set(target kestravon_${name})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${M_DEPS} ${M_LIBS})
endfunction()

# kestravon_test_suite(NAME DEPS target...)
# One test program per folder under tests/, from every *_test.cc in it.
function(kestravon_test_suite name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*_test.cc)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${T_DEPS} kestravon_test_support GTest::gmock_main)
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "KESTRAVON_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
