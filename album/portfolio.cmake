#The album's automation object and its file search command.
target_sources(
    lumora_album PRIVATE portfolio.cpp portfolio.h filesearchcommand.cpp filesearchcommand.h)
