# Installs a text file gzip-compressed, the way Debian and RPM systems keep
# manual pages and change logs. gzip -9n stores neither the file's name nor
# its time, so the same text always gives the same bytes.
#
#   tesmira_install_gzipped(tesmira-cli.1 ${CMAKE_INSTALL_MANDIR}/man1)
#     -> <build>/tesmira-cli.1.gz, installed as man1/tesmira-cli.1.gz
find_program(TESMIRA_GZIP gzip)

function(tesmira_install_gzipped source destination)
  if(NOT TESMIRA_GZIP)
    message(FATAL_ERROR "gzip is needed to install ${source} compressed")
  endif()
  get_filename_component(source ${source} ABSOLUTE)
  get_filename_component(name ${source} NAME)
  set(plain ${CMAKE_CURRENT_BINARY_DIR}/gz/${name})
  add_custom_command(
    OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND ${TESMIRA_GZIP} -9nf ${plain}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "tesmira_gz_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${plain}.gz)
  install(FILES ${plain}.gz DESTINATION ${destination})
endfunction()
