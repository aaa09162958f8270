# What every build of the tree shares (the main build, the browser build and the fuzz
# build): the language, the build type when none is given, and the warnings policy.
# Included right after project().
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
option(CORVANTA_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
if(CORVANTA_WERROR)
  add_compile_options(-Werror)
endif()
