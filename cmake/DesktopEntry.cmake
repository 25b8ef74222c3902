# qm_write_desktop_entry(<template> <output> <executable>)
# Writes the desktop entry with the program's absolute path as its Exec
# command: plain when it holds nothing the entry format reserves (simple
# launchers such as xdg-open split Exec at spaces and keep quotes), else
# quoted with its quote, backquote, dollar and backslash escaped.
function(qm_write_desktop_entry template output executable)
  if(executable MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" escaped "${executable}")
    set(QM_EXEC "\"${escaped}\"")
  else()
    set(QM_EXEC "${executable}")
  endif()
  configure_file("${template}" "${output}" @ONLY)
endfunction()
