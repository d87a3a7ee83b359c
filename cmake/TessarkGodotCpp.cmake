# Finds godot-cpp, the engine's binding layer, and adds its target godot::cpp. In this order:
#   1. TESSARK_GODOT_CPP_DIR (cache variable, or the environment variable of that name);
#   2. ../shared/godot-cpp beside the checkout;
#   3. godot-cpp at godot-4.5-stable, fetched from its public repository.
# Its headers are system headers: they warn under -Wall -Wextra, which -Werror must not see.
set(TESSARK_GODOT_CPP_TAG godot-4.5-stable)
set(TESSARK_GODOT_CPP_REPOSITORY https://github.com/godotengine/godot-cpp)

set(godot_cpp_dir "${TESSARK_GODOT_CPP_DIR}")
if(godot_cpp_dir)
  get_filename_component(godot_cpp_dir "${godot_cpp_dir}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  if(NOT EXISTS "${godot_cpp_dir}/CMakeLists.txt")
    message(FATAL_ERROR "TESSARK_GODOT_CPP_DIR=${TESSARK_GODOT_CPP_DIR}: no godot-cpp there")
  endif()
elseif(EXISTS "${PROJECT_SOURCE_DIR}/../shared/godot-cpp/CMakeLists.txt")
  get_filename_component(godot_cpp_dir "${PROJECT_SOURCE_DIR}/../shared/godot-cpp" ABSOLUTE)
endif()

if(godot_cpp_dir)
  message(STATUS "godot-cpp: ${godot_cpp_dir}")
  add_subdirectory("${godot_cpp_dir}" godot-cpp EXCLUDE_FROM_ALL SYSTEM)
else()
  message(STATUS "godot-cpp: fetching ${TESSARK_GODOT_CPP_TAG} from ${TESSARK_GODOT_CPP_REPOSITORY}")
  include(FetchContent)
  FetchContent_Declare(godot-cpp
    GIT_REPOSITORY ${TESSARK_GODOT_CPP_REPOSITORY}
    GIT_TAG ${TESSARK_GODOT_CPP_TAG}
    GIT_SHALLOW TRUE
    SYSTEM)
  FetchContent_MakeAvailable(godot-cpp)
endif()
