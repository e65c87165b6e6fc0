set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# Debian ships OpenCV's CMake package only with the whole of OpenCV, so the modules are found one
# by one. Each becomes the target opencv::<module>, whose headers count as system headers.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_path(OPENCV_CONFIG_DIR opencv2/cvconfig.h PATH_SUFFIXES opencv4 REQUIRED)

function(velmora_find_opencv)
  foreach(module IN LISTS ARGN)
    if(NOT TARGET opencv::${module})
      find_library(OPENCV_${module}_LIBRARY opencv_${module} REQUIRED)
      add_library(opencv::${module} UNKNOWN IMPORTED GLOBAL)
      set_target_properties(opencv::${module} PROPERTIES
        IMPORTED_LOCATION "${OPENCV_${module}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${OPENCV_INCLUDE_DIR};${OPENCV_CONFIG_DIR}")
    endif()
  endforeach()
endfunction()

velmora_find_opencv(core imgproc)

# An OpenCV built with LAPACK solves larger least-squares systems with it. The alignment calls the
# same routine itself, so that it gets the same bytes without OpenCV's scratch.
file(STRINGS "${OPENCV_CONFIG_DIR}/opencv2/cvconfig.h" opencv_has_lapack REGEX "^#define HAVE_LAPACK")
if(opencv_has_lapack)
  find_library(LAPACK_LIBRARY NAMES lapack liblapack.so.3 PATH_SUFFIXES lapack REQUIRED)
  add_library(lapack::lapack UNKNOWN IMPORTED)
  set_target_properties(lapack::lapack PROPERTIES IMPORTED_LOCATION "${LAPACK_LIBRARY}")
endif()

# Kernels are compiled for one instruction set, which needs only Highway's headers.
find_path(HIGHWAY_INCLUDE_DIR hwy/highway.h REQUIRED)
add_library(highway::headers INTERFACE IMPORTED)
target_include_directories(highway::headers INTERFACE "${HIGHWAY_INCLUDE_DIR}")
target_compile_definitions(highway::headers INTERFACE HWY_COMPILE_ONLY_STATIC HWY_IS_DEBUG_BUILD=0)
