#The picture cache shared by the album window and the slide show.
target_sources(lumora_store PRIVATE picturecache.cpp picturecache.h)
