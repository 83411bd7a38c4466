# The album views: geometry, drawing resources, the picture record and the three views.
target_sources(lumora_album PRIVATE
  viewgeometry.cpp viewgeometry.h
  picmimedata.cpp picmimedata.h
  picturemove.cpp picturemove.h
  albumviewart.cpp albumviewart.h
  albumbaseview.cpp albumbaseview.h albumbaseview_p.h
  albumbaseview_captions.cpp albumbaseview_commands.cpp albumbaseview_dragdrop.cpp
  albumbaseview_idle.cpp albumbaseview_pages.cpp
  thumbview.cpp thumbview.h
  albumview.cpp albumview.h
  singleview.cpp singleview.h
  # What the views' drops and pastes store, as the document's operations.
  albumdoc_drop.cpp
)
