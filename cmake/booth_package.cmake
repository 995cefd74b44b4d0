# The booth package: the runtime, the entry markers, public/ and the build record, zipped and embedded
# into the launcher with an assembler .incbin (GNU as on Linux and mingw alike), together with the
# build revision. The archive is rebuilt only when the runtime, public/ or the revision change.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(PELLORA_BOOTH_VERSION "0.1.0" CACHE STRING "The release version shown to users")
option(PELLORA_IN_APP_UPDATES "Packages built here may be installed by the in-app update" ON)

set(package_dir ${CMAKE_CURRENT_BINARY_DIR}/booth-package)
set(revision_file ${package_dir}/booth-revision.txt)
set(staged_runtime ${package_dir}/runtime-stripped)
set(package_zip ${package_dir}/booth-package.zip)
file(MAKE_DIRECTORY ${package_dir})

add_custom_target(booth_revision
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/booth_revision.py ${PROJECT_SOURCE_DIR} ${revision_file}
  BYPRODUCTS ${revision_file}
  COMMENT "Reading the build revision"
  VERBATIM)

# The target the package is built for, as the runtime's platformTarget() names it.
set(booth_target "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(booth_processor x64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(booth_processor arm64)
endif()
if(booth_processor)
  if(WIN32 AND booth_processor STREQUAL "x64")
    set(booth_target windows-x64)
  elseif(APPLE)
    set(booth_target macos-${booth_processor})
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(booth_target linux-${booth_processor})
  endif()
endif()

if(CMAKE_STRIP)
  set(strip_command ${CMAKE_STRIP} --strip-debug -o ${staged_runtime} $<TARGET_FILE:pellora-booth>)
else()
  set(strip_command ${CMAKE_COMMAND} -E copy $<TARGET_FILE:pellora-booth> ${staged_runtime})
endif()

file(GLOB_RECURSE public_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/public/*)
set(pack_options)
if(booth_target)
  list(APPEND pack_options --target ${booth_target})
endif()
if(PELLORA_IN_APP_UPDATES)
  list(APPEND pack_options --in-app-updates)
endif()

add_custom_command(
  OUTPUT ${package_zip}
  COMMAND ${strip_command}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/pack_booth.py
          --output ${package_zip} --revision-file ${revision_file}
          --layout-header ${PROJECT_SOURCE_DIR}/src/platform/package_layout.hpp
          --runtime ${staged_runtime} --executable-suffix "${CMAKE_EXECUTABLE_SUFFIX}"
          --public ${PROJECT_SOURCE_DIR}/public --version ${PELLORA_BOOTH_VERSION} ${pack_options}
  DEPENDS pellora-booth ${revision_file} ${public_files} ${PROJECT_SOURCE_DIR}/cmake/pack_booth.py
          ${PROJECT_SOURCE_DIR}/src/platform/package_layout.hpp
  COMMENT "Packing the booth package"
  VERBATIM)
add_custom_target(booth_package DEPENDS ${package_zip})
add_dependencies(booth_package booth_revision)

enable_language(ASM)
set(PELLORA_PACKAGE_ZIP ${package_zip})
set(PELLORA_PACKAGE_REVISION ${revision_file})
configure_file(${PROJECT_SOURCE_DIR}/cmake/package_image.S.in ${package_dir}/package_image.S @ONLY)
set_source_files_properties(${package_dir}/package_image.S PROPERTIES
  OBJECT_DEPENDS "${package_zip};${revision_file}")
set(PELLORA_PACKAGE_IMAGE_SOURCE ${package_dir}/package_image.S)
