# The issue's pictures and songs (included by content/CMakeLists.txt).
#   pictures/NAME.pic  --mkpictures-->  NAME.png  --zel-pcx-->  NAME.pcx
#   the four .pcx      --zel-dat--->   issue/kvx-mag.dat, each at its distance
#   songs/NAME.song    --mkmod----->   issue/NAME.mod
# mkpictures refuses a picture that would not fit its slot once encoded.

set(MEDIA_SRC ${CMAKE_CURRENT_SOURCE_DIR})
set(MEDIA_OUT ${CMAKE_CURRENT_BINARY_DIR}/pictures)
set(MEDIA_ISSUE ${CMAKE_BINARY_DIR}/issue)
# Picture and its distance from the end of kvx-mag.dat.
set(MEDIA_PICTURES closing=160290 intro1=147890 intro2=97374 background=41332)

set(MEDIA_FILES)
set(media_pngs)
set(media_pcxs)
set(media_places)
foreach(entry IN LISTS MEDIA_PICTURES)
  string(REPLACE "=" ";" parts ${entry})
  list(GET parts 0 name)
  list(GET parts 1 distance)
  add_custom_command(OUTPUT ${MEDIA_OUT}/${name}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MEDIA_OUT}
    COMMAND $<TARGET_FILE:mkpictures> ${MEDIA_SRC}/pictures/font.txt
            ${MEDIA_SRC}/pictures/${name}.pic ${MEDIA_OUT}/${name}.png
    DEPENDS mkpictures ${MEDIA_SRC}/pictures/font.txt ${MEDIA_SRC}/pictures/${name}.pic
    COMMENT "Picture ${name}.png"
    VERBATIM)
  list(APPEND media_pngs ${MEDIA_OUT}/${name}.png)
  add_custom_command(OUTPUT ${MEDIA_OUT}/${name}.pcx
    COMMAND $<TARGET_FILE:zel-pcx> ${MEDIA_OUT}/${name}.png ${MEDIA_OUT}/${name}.pcx
    DEPENDS zel-pcx ${MEDIA_OUT}/${name}.png
    COMMENT "Picture ${name}.pcx"
    VERBATIM)
  list(APPEND media_pcxs ${MEDIA_OUT}/${name}.pcx)
  list(APPEND media_places ${distance}=${MEDIA_OUT}/${name}.pcx)
endforeach()
list(APPEND MEDIA_FILES ${media_pngs})

add_custom_command(OUTPUT ${MEDIA_ISSUE}/kvx-mag.dat
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MEDIA_ISSUE}
  COMMAND $<TARGET_FILE:zel-dat> ${MEDIA_ISSUE}/kvx-mag.dat ${media_places}
  DEPENDS zel-dat ${media_pcxs}
  COMMENT "Picture file kvx-mag.dat"
  VERBATIM)
list(APPEND MEDIA_FILES ${MEDIA_ISSUE}/kvx-mag.dat)

foreach(song funkychs quorbeas)
  add_custom_command(OUTPUT ${MEDIA_ISSUE}/${song}.mod
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MEDIA_ISSUE}
    COMMAND $<TARGET_FILE:mkmod> ${MEDIA_SRC}/songs/${song}.song ${MEDIA_ISSUE}/${song}.mod
    DEPENDS mkmod ${MEDIA_SRC}/songs/${song}.song
    COMMENT "Song ${song}.mod"
    VERBATIM)
  list(APPEND MEDIA_FILES ${MEDIA_ISSUE}/${song}.mod)
endforeach()

# The issue and the media test (tests/test_media.cpp) wait for this target.
add_custom_target(issue-media ALL DEPENDS ${MEDIA_FILES})
