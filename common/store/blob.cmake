# Stored images: the blob store, the storage options and storing new pictures.
target_sources(lumora_store PRIVATE
  vtpicset.cpp vtpicset.h
  storeoptions.cpp storeoptions.h
  picturestore.cpp picturestore.h
)
