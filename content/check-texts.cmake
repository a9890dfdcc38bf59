# Checks the issue's texts before they go into the archive:
#
#   cmake -P check-texts.cmake TEXT...
#
# A text has 2048 to 10240 bytes, ends in CR LF, and its last line is as wide
# as its window (26 characters, 11 for the demonstration texts button.txt and
# label.txt) and ends in a character that is not a space: a right-aligned
# signature or the bottom edge of a box. A text cut short (a conversion that
# stopped half way) loses that line. Every text that breaks a rule is named;
# then the script fails.

cmake_minimum_required(VERSION 3.20)

set(narrow button.txt label.txt)

set(problems "")
set(state 0)  # 1 after -P, 2 after the script's name: the texts follow
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(state EQUAL 2)
    set(text "${CMAKE_ARGV${i}}")
    get_filename_component(name "${text}" NAME)
    set(width 26)
    if(name IN_LIST narrow)
      set(width 11)
    endif()
    file(SIZE "${text}" size)
    if(size LESS 2048)
      string(APPEND problems "\n  ${text}: only ${size} bytes, a text has at least 2048 (cut short?)")
    elseif(size GREATER 10240)
      string(APPEND problems "\n  ${text}: ${size} bytes, a text has at most 10240")
    else()
      # The last width + 4 bytes in hex: CR LF, the last line, CR LF.
      math(EXPR tailLength "${width} + 4")
      math(EXPR tailStart "${size} - ${tailLength}")
      file(READ "${text}" tail OFFSET ${tailStart} LIMIT ${tailLength} HEX)
      math(EXPR endAt "2 * ${tailLength} - 4")
      string(SUBSTRING "${tail}" 0 4 lineStart)
      string(SUBSTRING "${tail}" ${endAt} 4 lineEnd)
      set(full TRUE)
      foreach(k RANGE 1 ${width})
        math(EXPR at "2 + 2 * ${k}")
        string(SUBSTRING "${tail}" ${at} 2 c)
        if(c STREQUAL "0d" OR c STREQUAL "0a" OR (k EQUAL width AND c STREQUAL "20"))
          set(full FALSE)
        endif()
      endforeach()
      if(NOT lineEnd STREQUAL "0d0a")
        string(APPEND problems "\n  ${text}: does not end in CR LF (cut short?)")
      elseif(NOT lineStart STREQUAL "0d0a" OR NOT full)
        string(APPEND problems "\n  ${text}: the last line is not ${width} characters wide"
               " ending in a non-space (a right-aligned signature or a box's edge); cut short?")
      endif()
    endif()
  elseif(state EQUAL 1 OR "${CMAKE_ARGV${i}}" STREQUAL "-P")
    math(EXPR state "${state} + 1")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "Texts that cannot go into the issue:${problems}")
endif()
