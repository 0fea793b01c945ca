# Installs the build into a temporary folder and checks what the desktop reads
# there: the metainfo valid under appstreamcli, the manual page without a
# warning from groff. Run with -DBUILD_DIR=... -DAPP_ID=... -DAPPSTREAMCLI=... -DGROFF=...
cmake_minimum_required(VERSION 3.25)

if(DEFINED ENV{TMPDIR})
  set(temp_root "$ENV{TMPDIR}")
else()
  set(temp_root "/tmp")
endif()
string(RANDOM LENGTH 10 suffix)
set(prefix "${temp_root}/quillmere-install-${suffix}")

function(check_installed)
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "cmake --install failed: ${errors}")
    return()
  endif()

  foreach(file IN ITEMS bin/quillmere share/applications/${APP_ID}.desktop share/metainfo/${APP_ID}.metainfo.xml
                        share/man/man1/quillmere.1)
    if(NOT EXISTS "${prefix}/${file}")
      message(SEND_ERROR "not installed: ${file}")
    endif()
  endforeach()

  if(NOT APPSTREAMCLI)
    message(SEND_ERROR "appstreamcli is not installed (Debian package appstream)")
  else()
    execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net --strict "${prefix}/share/metainfo/${APP_ID}.metainfo.xml"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      message(SEND_ERROR "the metainfo is not valid:\n${output}")
    endif()
  endif()

  if(NOT GROFF)
    message(SEND_ERROR "groff is not installed (Debian package groff-base)")
  else()
    execute_process(COMMAND "${GROFF}" -man -ww -z -rCHECKSTYLE=3 "${prefix}/share/man/man1/quillmere.1"
                    RESULT_VARIABLE result ERROR_VARIABLE warnings)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
      message(SEND_ERROR "the manual page has faults:\n${warnings}")
    endif()
  endif()
endfunction()

check_installed()
file(REMOVE_RECURSE "${prefix}")
