# The library as users get it, built from this source tree against godot-cpp in
# <build>/real (Release, warnings as errors), and the tests that need it: project/main.gd
# with it in a native Godot, and the stand-in's headers against godot-cpp's. The stand-in
# build around it never writes into project/.
include(ExternalProject)

set(TESSARK_REAL_BUILD_DIR ${CMAKE_BINARY_DIR}/real)
set(TESSARK_REAL_LIBRARY ${TESSARK_REAL_BUILD_DIR}/src/libtessark.linux.x86_64.so)

ExternalProject_Add(tessark_real
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${TESSARK_REAL_BUILD_DIR}
  PREFIX ${CMAKE_BINARY_DIR}/real-steps
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DTESSARK_STANDIN=OFF
    -DTESSARK_WERROR=ON
    -DTESSARK_GODOT_CPP_DIR=${TESSARK_GODOT_CPP_DIR}
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
  INSTALL_COMMAND ""
  # Its own build decides what is out of date.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${TESSARK_REAL_LIBRARY})

# Skipped (77) where no engine or no fixtures are at hand.
get_filename_component(fixtures ${PROJECT_SOURCE_DIR}/../shared/fixtures ABSOLUTE)
add_test(NAME real_engine.main_gd
  COMMAND bash ${PROJECT_SOURCE_DIR}/project/run_checks.sh ${TESSARK_REAL_LIBRARY}
          ${fixtures} ${CMAKE_BINARY_DIR}/engine-run/main_gd.log)
set_tests_properties(real_engine.main_gd PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)

# The stand-in's headers must not bring in more than godot-cpp's, or code that builds on
# the stand-in fails against godot-cpp.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME standin_headers.include_no_more_than_godot_cpp
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/check_standin_includes.py
          ${PROJECT_SOURCE_DIR}/engine/include ${TESSARK_REAL_BUILD_DIR})
