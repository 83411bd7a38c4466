# The picture cache shared by the album window and the slide show.
target_sources(lumora_store PRIVATE picturecache.cpp picturecache.h)

lumora_add_test(store_picturecache_test
  SOURCES tests/picturecache_test.cpp
  LIBS lumora_store lumora_testmain)
target_sources(lumora_store PRIVATE picturedecoder.cpp picturedecoder.h)
