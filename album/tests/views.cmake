# The album views' tests.
add_library(lumora_album_viewtest STATIC view_fixture.cpp view_fixture.h)
target_include_directories(lumora_album_viewtest PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(lumora_album_viewtest PUBLIC lumora_album_testsupport lumora_album Qt6::Test)

lumora_add_test(album_viewgeometry_test
  SOURCES view_geometry_test.cpp view_record_test.cpp
  LIBS lumora_album lumora_testmain)
lumora_add_test(album_viewwidget_test SOURCES view_widget_test.cpp
  LIBS lumora_album_viewtest lumora_testmain)
lumora_add_test(album_viewscreenshot_test SOURCES view_screenshot_test.cpp
  LIBS lumora_album_viewtest lumora_testmain)
# Its own main: the screen's density is set before the application starts.
lumora_add_test(album_viewhidpi_test SOURCES view_hidpi_test.cpp LIBS lumora_album_viewtest)

if(LUMORA_BENCHMARKS)
  add_executable(view_bench view_bench.cpp)
  target_link_libraries(view_bench PRIVATE lumora_album lumora_album_teststrings Qt6::Test)
endif()
