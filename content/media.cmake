# The issue's pictures and songs (included by content/CMakeLists.txt), drawn
# and composed for kvx-issue, which finds them here (its --with folder):
#   pictures/NAME.pic  --mkpictures-->  ${MEDIA_OUT}/pictures/NAME.png
#   songs/NAME.song    --mkmod----->   ${MEDIA_OUT}/songs/NAME.mod
# kvx-issue turns the pictures into PCX and places them in kvx-mag.dat.

set(MEDIA_SRC ${CMAKE_CURRENT_SOURCE_DIR})
set(MEDIA_OUT ${CMAKE_CURRENT_BINARY_DIR})

set(MEDIA_FILES)
foreach(name closing intro1 intro2 background)
  set(png ${MEDIA_OUT}/pictures/${name}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MEDIA_OUT}/pictures
    COMMAND mkpictures ${MEDIA_SRC}/pictures/font.txt ${MEDIA_SRC}/pictures/${name}.pic ${png}
    DEPENDS mkpictures ${MEDIA_SRC}/pictures/font.txt ${MEDIA_SRC}/pictures/${name}.pic
    COMMENT "Picture ${name}.png"
    VERBATIM)
  list(APPEND MEDIA_FILES ${png})
endforeach()

# The songs in their order (song 1 first), as the manifest names them; the
# issue's files beside the archive are these .mod files.
set(ISSUE_SONGS funkychs quorbeas)
foreach(song IN LISTS ISSUE_SONGS)
  set(mod ${MEDIA_OUT}/songs/${song}.mod)
  add_custom_command(OUTPUT ${mod}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MEDIA_OUT}/songs
    COMMAND mkmod ${MEDIA_SRC}/songs/${song}.song ${mod}
    DEPENDS mkmod ${MEDIA_SRC}/songs/${song}.song
    COMMENT "Song ${song}.mod"
    VERBATIM)
  list(APPEND MEDIA_FILES ${mod})
endforeach()
