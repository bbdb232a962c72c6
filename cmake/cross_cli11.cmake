# Cross builds take CLI11 (header-only) from the build machine through a folder of the
# build tree that holds only CLI11, so that no other host header reaches the target.
if(CMAKE_CROSSCOMPILING AND NOT CLI11_INCLUDE_DIR AND EXISTS /usr/include/CLI/CLI.hpp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cli11-include)
  file(CREATE_LINK /usr/include/CLI ${CMAKE_BINARY_DIR}/cli11-include/CLI SYMBOLIC)
  set(CLI11_INCLUDE_DIR ${CMAKE_BINARY_DIR}/cli11-include CACHE PATH "CLI11 headers" FORCE)
endif()
