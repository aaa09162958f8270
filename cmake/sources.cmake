# The program's sources, one list for every build (the main build, the fuzz build and
# the browser build). CORVANTA_ROOT is the repository.
file(GLOB CORVANTA_LOGIC_SOURCES CONFIGURE_DEPENDS
  ${CORVANTA_ROOT}/src/shell/*.cpp ${CORVANTA_ROOT}/src/world/*.cpp
  ${CORVANTA_ROOT}/src/display/*.cpp ${CORVANTA_ROOT}/src/views/*.cpp
  ${CORVANTA_ROOT}/src/palette/*.cpp)
# The emulated PC, whatever host sits behind it.
file(GLOB CORVANTA_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CORVANTA_ROOT}/src/platform/*.cpp)
# The core: the logic, the emulated PC and the headless host; every binary links it.
set(CORVANTA_CORE_SOURCES ${CORVANTA_LOGIC_SOURCES} ${CORVANTA_PLATFORM_SOURCES}
  ${CORVANTA_ROOT}/src/platform/hosts/host_headless.cpp)
# What the real-time hosts share with each other and with the tools.
set(CORVANTA_OS_SOURCES ${CORVANTA_ROOT}/src/platform/hosts/os_time.cpp
  ${CORVANTA_ROOT}/src/platform/hosts/os_process.cpp)
# The window host and its parts (options, keys, scaling, screenshots).
file(GLOB CORVANTA_WINDOW_SOURCES CONFIGURE_DEPENDS ${CORVANTA_ROOT}/src/platform/hosts/host_window.cpp
  ${CORVANTA_ROOT}/src/platform/hosts/window_*.cpp)
set(CORVANTA_WINDOW_MAIN ${CORVANTA_ROOT}/src/platform/hosts/main_window.cpp)
# What hosts and tools write: pictures, the state as JSON, files complete or absent.
file(GLOB CORVANTA_OUTPUT_SOURCES CONFIGURE_DEPENDS ${CORVANTA_ROOT}/src/platform/outputs/*.cpp)
