# giflib is the yardstick of the decoder benchmark.
find_library(GIF_LIB gif REQUIRED)
target_link_libraries(korvan-bench PRIVATE ${GIF_LIB})
target_compile_definitions(korvan-bench PRIVATE
  KORVAN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/../tests/fixtures")
# The portrait studio's default crop and preview, on a photo made from a packaged sample.
find_package(PNG REQUIRED)
target_link_libraries(korvan-bench PRIVATE korvan_studio PNG::PNG)
