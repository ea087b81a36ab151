# `korvan` itself (the headless host and `put`) is linked as one static position-independent
# image where the toolchain can: a scripted run is short, and a dynamic start (the loader
# mapping and relocating libc, libm, libpng, libz and libnettle) costs about a third of it. The
# window, terminal and decoding programs stay dynamic, so the package's dependencies are still
# computed from what they link. Sanitizer and coverage builds keep the dynamic form (their
# runtimes need it).
#
# The image holds no copy of libpng or zlib: the PNG files it writes (a final screen dump in
# graphics mode, put's preview) are saved by korvan-terminal on its behalf, which links them. Nettle's digest is
# linked in from its archive, through korvan_nettle, which names the archive for an executable
# whose KORVAN_STATIC_IMAGE property is on and the shared library for any other.
find_package(PNG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)

set(KORVAN_STATIC_IMAGE OFF)
if(KORVAN_TERMINAL AND NOT KORVAN_SANITIZE AND NOT KORVAN_FUZZ AND NOT KORVAN_COVERAGE AND
    NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${korvan_build_type}}" MATCHES "-fsanitize")
  find_library(KORVAN_NETTLE_ARCHIVE NAMES libnettle.a)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-static-pie" KORVAN_LINKER_STATIC_PIE)
  if(KORVAN_LINKER_STATIC_PIE AND KORVAN_NETTLE_ARCHIVE)
    set(KORVAN_STATIC_IMAGE ON)
  endif()
endif()

set(korvan_static $<BOOL:$<TARGET_PROPERTY:KORVAN_STATIC_IMAGE>>)
add_library(korvan_nettle INTERFACE)
target_include_directories(korvan_nettle INTERFACE ${NETTLE_INCLUDE_DIRS})
target_link_libraries(korvan_nettle INTERFACE
  $<IF:${korvan_static},${KORVAN_NETTLE_ARCHIVE},PkgConfig::NETTLE>)

# Links `target` as the static image when the toolchain allows, else with the C++ runtime
# linked in (the loader's relocations of the shared one cost about a third of a whole scripted
# job; what crosses to the decoder module is plain data allocated with malloc either way).
function(korvan_static_image target)
  if(KORVAN_STATIC_IMAGE)
    set_target_properties(${target} PROPERTIES KORVAN_STATIC_IMAGE ON)
    target_link_options(${target} PRIVATE -static-pie)
    target_compile_definitions(${target} PRIVATE KORVAN_STATIC_IMAGE)
  else()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
