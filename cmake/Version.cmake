# The version the programs print: the project's version, and the git description when built
# from a checkout (`1.0.0 (v1.0.0-3-gabc1234-dirty)`). The header is written at every build but
# replaced only when its text changes, so a new commit rebuilds what prints it and nothing else.
set(KORVAN_VERSION_HEADER ${CMAKE_BINARY_DIR}/generated/korvan_version/version.h)
add_custom_target(korvan_version_header
  COMMAND ${CMAKE_COMMAND} -DVERSION=${PROJECT_VERSION} -DSOURCE=${PROJECT_SOURCE_DIR}
    -DOUTPUT=${KORVAN_VERSION_HEADER} -P ${CMAKE_CURRENT_LIST_DIR}/WriteVersion.cmake
  BYPRODUCTS ${KORVAN_VERSION_HEADER}
  COMMENT "Checking the version"
  VERBATIM)
add_library(korvan_version INTERFACE)
target_include_directories(korvan_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
add_dependencies(korvan_version korvan_version_header)
