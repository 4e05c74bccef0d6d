# Every outside library comes from a Debian package (see scripts/packages.txt).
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
