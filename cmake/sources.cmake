# The program's sources, one list for every build (the main build, the fuzz build and
# the browser build). CORVANTA_ROOT is the repository. Each folder of src is one rung
# of the ladder (docs/ARCHITECTURE.md).
file(GLOB CORVANTA_LOGIC_SOURCES CONFIGURE_DEPENDS
  ${CORVANTA_ROOT}/src/shell/*.cpp ${CORVANTA_ROOT}/src/world/*.cpp
  ${CORVANTA_ROOT}/src/display/*.cpp ${CORVANTA_ROOT}/src/views/*.cpp
  ${CORVANTA_ROOT}/src/palette/*.cpp)
# The emulated PC, whatever host sits behind it.
file(GLOB CORVANTA_MACHINE_SOURCES CONFIGURE_DEPENDS ${CORVANTA_ROOT}/src/machine/*.cpp)
# The flight file's reader and writer: every build reads flights (tests, fuzzers, the page).
set(CORVANTA_FLIGHT_FILE_SOURCES ${CORVANTA_ROOT}/src/outputs/flight_file.cpp)
# The core: the logic, the emulated PC and the headless host; every binary links it.
set(CORVANTA_CORE_SOURCES ${CORVANTA_LOGIC_SOURCES} ${CORVANTA_MACHINE_SOURCES}
  ${CORVANTA_FLIGHT_FILE_SOURCES} ${CORVANTA_ROOT}/src/hosts/host_headless.cpp)
# What the real-time hosts share with each other and with the tools.
file(GLOB CORVANTA_OS_SOURCES CONFIGURE_DEPENDS ${CORVANTA_ROOT}/src/os/*.cpp)
# The window host and its parts (options, keys, scaling, screenshots).
file(GLOB CORVANTA_WINDOW_SOURCES CONFIGURE_DEPENDS ${CORVANTA_ROOT}/src/hosts/host_window.cpp
  ${CORVANTA_ROOT}/src/hosts/window_*.cpp)
set(CORVANTA_WINDOW_MAIN ${CORVANTA_ROOT}/src/hosts/main_window.cpp)
# What hosts and tools write: pictures, the state as JSON, files complete or absent.
file(GLOB CORVANTA_OUTPUT_SOURCES CONFIGURE_DEPENDS ${CORVANTA_ROOT}/src/outputs/*.cpp)
list(REMOVE_ITEM CORVANTA_OUTPUT_SOURCES ${CORVANTA_FLIGHT_FILE_SOURCES})
# The height pipeline: a grid of levels made into a checked map file. It knows no
# decoder and no file, so corvanta-mkmap and the page share it; it needs the core.
file(GLOB CORVANTA_HEIGHTS_SOURCES CONFIGURE_DEPENDS ${CORVANTA_ROOT}/src/outputs/heights/*.cpp)
