# Man pages of the ovardx tool, one for the tool and one per command,
# written by help2man from the tool's own --help texts at build time and
# installed under share/man/man1.
find_program(OVARDX_HELP2MAN help2man)
if(NOT OVARDX_HELP2MAN)
  message(FATAL_ERROR "help2man is needed for the man pages of ovardx (scripts/install-deps.sh installs it), "
                      "or configure with -DOVARDX_BUILD_MAN_PAGES=OFF")
endif()

# Each entry: the command's words joined by "-" (empty for the tool itself).
set(OVARDX_MAN_COMMANDS "" demo-db sql export export-plan export-bill export-contract export-deletions
    import import-contracts import-deletions serve)
set(OVARDX_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(OVARDX_MAN_PAGES)
foreach(command IN LISTS OVARDX_MAN_COMMANDS)
  if(command STREQUAL "")
    set(page ${OVARDX_MAN_DIR}/ovardx.1)
    set(words)
  else()
    set(page ${OVARDX_MAN_DIR}/ovardx-${command}.1)
    string(REPLACE "-" ";" words "${command}")
    # demo-db is one word of the tool, not two.
    if(command STREQUAL "demo-db")
      set(words demo-db)
    endif()
  endif()
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${OVARDX_MAN_DIR}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/make-man-page.sh $<TARGET_FILE:ovardx_tool> ${page} ${words}
    DEPENDS ovardx_tool ${PROJECT_SOURCE_DIR}/cmake/make-man-page.sh
    COMMENT "Writing the man page ${page}"
    VERBATIM)
  list(APPEND OVARDX_MAN_PAGES ${page})
endforeach()
add_custom_target(ovardx_man_pages ALL DEPENDS ${OVARDX_MAN_PAGES})
install(FILES ${OVARDX_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
