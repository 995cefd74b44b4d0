# Dependencies of the Windows build. Boost comes from the build machine's own headers, searched
# after the mingw headers (-idirafter) so that glibc's headers never replace the Windows C library's.
set(boost_include /usr/include)
if(NOT EXISTS ${boost_include}/boost/version.hpp)
  message(FATAL_ERROR "Boost headers not found in ${boost_include}: install libboost1.81-dev.")
endif()

add_library(pellora_boost_headers INTERFACE)
target_compile_options(pellora_boost_headers INTERFACE -idirafter ${boost_include})
target_compile_definitions(pellora_boost_headers INTERFACE BOOST_ASIO_NO_DEPRECATED)
# Asio's sockets and AcceptEx.
target_link_libraries(pellora_boost_headers INTERFACE ws2_32 mswsock)
add_library(Boost::headers ALIAS pellora_boost_headers)
# Boost.JSON and Boost.URL are compiled from their headers into src/common (boost_sources_windows.cpp).
add_library(Boost::json ALIAS pellora_boost_headers)
add_library(Boost::url ALIAS pellora_boost_headers)

# libgcrypt and libgpg-error from Debian's libgcrypt-mingw-w64-dev, linked statically.
find_library(GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
find_library(GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
find_path(GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
add_library(pellora_gcrypt INTERFACE)
target_include_directories(pellora_gcrypt SYSTEM INTERFACE ${GCRYPT_INCLUDE_DIR})
target_link_libraries(pellora_gcrypt INTERFACE ${GCRYPT_LIBRARY} ${GPG_ERROR_LIBRARY} ws2_32)
add_library(Pellora::gcrypt ALIAS pellora_gcrypt)

set(PELLORA_TLS_LIBRARIES "")

# GoogleTest from Debian's sources, built with the cross compiler (it names its own GTest:: targets).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# zlib for the launcher, linked into the program rather than shipped as zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# Release programs are shipped; their symbols would only add megabytes to the download.
add_link_options($<$<CONFIG:Release>:-s>)
