# Every outside library comes from a Debian package (see scripts/packages.txt),
# or on a Mac from Homebrew. CMake searches Homebrew's prefix by itself
# (/opt/homebrew on Apple silicon, /usr/local on Intel); the formulae Homebrew
# keeps out of it ("keg-only") because macOS has libraries of the same names
# are added here.
if(APPLE)
  find_program(BREW_PROGRAM brew)
  if(BREW_PROGRAM)
    foreach(formula curl libarchive openssl@3)
      execute_process(COMMAND ${BREW_PROGRAM} --prefix ${formula} OUTPUT_VARIABLE keg
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(IS_DIRECTORY "${keg}")
        list(APPEND CMAKE_PREFIX_PATH "${keg}")
      endif()
    endforeach()
  endif()
endif()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(fmt REQUIRED)
find_package(FastFloat REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)

pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

# Asio is header-only and ships neither a CMake nor a pkg-config file.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(q2_asio INTERFACE)
target_include_directories(q2_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(q2_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(q2_asio INTERFACE Threads::Threads)

if(Q2_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
