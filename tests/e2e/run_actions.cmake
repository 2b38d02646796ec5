# Runs the reader headless on one actions file in a fresh working directory
# and checks how the run ended.
#
#   cmake -DPROGRAM=tovrel -DACTIONS=file|NONE -DWORK=dir [-DARGS=a|b]
#         [-DSTATUS=0] [-DSTDOUT=file] [-DSTDERR=file]
#         [-DPICTURE=file.png] [-DEXPECT_FILE=path -DEXPECTED_BYTES=file] [-DLEAN=1] -P run_actions.cmake
#
# Every line of the STDOUT and STDERR files must appear, as it is, in that
# output of the run (blank lines and lines beginning with "#" excepted).
# The document store lives in WORK/store, so every run starts empty unless
# KEEP_CACHE is set; nothing may appear in the default store directory. PICTURE names a PNG the run must have written (relative
# to WORK); it must be a 352 x 496 picture of the device. EXPECT_FILE names a
# file (relative to WORK) that must hold exactly the bytes of EXPECTED_BYTES.
# With LEAN the run must end without ever having mapped libcurl, OpenSSL's
# TLS library, the code decoder or the reader's shared objects holding them
# (read from the memory map the reader writes as it ends).
cmake_minimum_required(VERSION 3.20)
foreach(required PROGRAM ACTIONS WORK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "${required} is not set")
  endif()
endforeach()
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()

if(NOT KEEP_CACHE)
  file(REMOVE_RECURSE ${WORK})
endif()
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" extra "${ARGS}")
if(LEAN)
  set(maps ${WORK}/maps-at-exit.txt)
  file(REMOVE ${maps})
  set(ENV{TOVREL_MAPS_AT_EXIT} ${maps})
endif()
# NONE: a run without an actions file.
if(NOT ACTIONS STREQUAL "NONE")
  list(PREPEND extra --actions ${ACTIONS})
endif()

execute_process(
  COMMAND ${PROGRAM} --headless --cache-dir ${WORK}/store ${extra}
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 120)

set(failed "")
if(NOT result STREQUAL STATUS)
  string(APPEND failed "status ${result}, wanted ${STATUS}\n")
endif()
foreach(stream STDOUT STDERR)
  if(NOT DEFINED ${stream})
    continue()
  endif()
  if(stream MATCHES "OUT")
    set(text "${out}")
  else()
    set(text "${err}")
  endif()
  file(STRINGS ${${stream}} wanted_lines)
  foreach(line IN LISTS wanted_lines)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(FIND "${text}" "${line}" at)
    if(at EQUAL -1)
      string(APPEND failed "${stream} lacks: ${line}\n")
    endif()
  endforeach()
endforeach()
if(EXISTS ${WORK}/cache)
  string(APPEND failed "the run wrote to the default store directory instead of --cache-dir\n")
endif()
if(DEFINED EXPECT_FILE)
  if(NOT EXISTS ${WORK}/${EXPECT_FILE})
    string(APPEND failed "no file ${WORK}/${EXPECT_FILE}\n")
  else()
    file(READ ${WORK}/${EXPECT_FILE} written HEX)
    file(READ ${EXPECTED_BYTES} wanted HEX)
    if(NOT written STREQUAL wanted)
      file(READ ${WORK}/${EXPECT_FILE} shown)
      string(APPEND failed "${EXPECT_FILE} holds:\n${shown}\n")
    endif()
  endif()
endif()
if(DEFINED PICTURE)
  set(png ${WORK}/${PICTURE})
  if(NOT EXISTS ${png})
    string(APPEND failed "no picture ${png}\n")
  else()
    # PNG signature, then the IHDR chunk with width and height (big-endian).
    file(READ ${png} header LIMIT 24 HEX)
    if(NOT header STREQUAL "89504e470d0a1a0a0000000d4948445200000160000001f0")
      string(APPEND failed "${png} is not a 352 x 496 PNG (header ${header})\n")
    endif()
  endif()
endif()

if(LEAN)
  if(NOT EXISTS ${maps})
    string(APPEND failed "the run left no memory map in ${maps}\n")
  else()
    file(STRINGS ${maps} mapped)
    list(FILTER mapped INCLUDE REGEX "/libQt6Core\\.so")
    if(NOT mapped)
      string(APPEND failed "${maps} is no memory map of the reader\n")
    endif()
    file(STRINGS ${maps} mapped)
    list(FILTER mapped INCLUDE REGEX "/(libcurl[^/]*|libssl\\.so[^/]*|libZXing[^/]*|tovrel-secure\\.so|tovrel-code-reader\\.so)$")
    if(mapped)
      list(JOIN mapped "\n" shown)
      string(APPEND failed "the run mapped what it never needed:\n${shown}\n")
    endif()
  endif()
endif()

if(failed)
  message(FATAL_ERROR "${failed}--- stdout\n${out}--- stderr\n${err}")
endif()
