# Picture data: the in-memory picture, colour adjustment, image file routines, display
# surfaces and the picture button.
target_sources(lumora_store PRIVATE
  picdata.cpp picdata.h
  picdata_ops.cpp
  picdata_display.cpp picdata_display.h
  coloradjust.cpp coloradjust.h
  imagefile.cpp imagefile.h
  bitmapbutton.cpp bitmapbutton.h
)

lumora_add_test(picdata_tests
  SOURCES tests/picdata_test.cpp tests/picdata_stream_test.cpp tests/picdata_adjust_test.cpp
          tests/picdata_volume_test.cpp tests/picdata_fixtures.cpp tests/picdata_fixtures.h
  LIBS lumora_store lumora_testmain)
lumora_add_test(picdata_display_tests
  SOURCES tests/picdata_display_test.cpp tests/picdata_imagefile_test.cpp
          tests/picdata_fixtures.cpp tests/picdata_fixtures.h
  LIBS lumora_store lumora_testmain)
lumora_add_test(volume_tests
  SOURCES ${PROJECT_SOURCE_DIR}/common/platform/tests/volume_test.cpp
  LIBS lumora_platform lumora_testmain)

if(LUMORA_BENCHMARKS)
  add_executable(picdata_bench bench/picdata_bench.cpp)
  target_link_libraries(picdata_bench PRIVATE lumora_store benchmark::benchmark)
endif()
