# Open Picture with real editor processes, and with an editor served by the test itself.
lumora_add_test(album_pictureeditor_test SOURCES pictureeditor_test.cpp
  LIBS lumora_album_testsupport lumora_album lumora_retouch lumora_testmain Qt6::Test ZLIB::ZLIB)
add_dependencies(album_pictureeditor_test retouch)
