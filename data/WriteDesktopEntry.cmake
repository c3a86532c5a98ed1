# Run by the install step: writes the desktop entry with the program's
# installed path in its Exec line and installs it. Expects QIRUN_BINDIR,
# QIRUN_APPLICATIONS (both relative to the prefix, or absolute),
# QIRUN_ENTRY_TEMPLATE and QIRUN_ENTRY_STAGED.

cmake_path(ABSOLUTE_PATH QIRUN_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE OUTPUT_VARIABLE bindir)
cmake_path(ABSOLUTE_PATH QIRUN_APPLICATIONS BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE applications)
set(program "${bindir}/qirun-notepad")

# A path with characters the Exec key reserves stands in double quotes, with
# ", `, $ and \ escaped inside them; then % doubles, and the value's own
# escape doubles every backslash once more.
set(arg "${program}")
if(program MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" arg "${arg}")
  string(REPLACE "\"" "\\\"" arg "${arg}")
  string(REPLACE "`" "\\`" arg "${arg}")
  string(REPLACE "$" "\\$" arg "${arg}")
  set(arg "\"${arg}\"")
endif()
string(REPLACE "%" "%%" arg "${arg}")
string(REPLACE "\\" "\\\\" QIRUN_EXEC "${arg}")

configure_file("${QIRUN_ENTRY_TEMPLATE}" "${QIRUN_ENTRY_STAGED}" @ONLY)
file(INSTALL "${QIRUN_ENTRY_STAGED}" DESTINATION "${applications}")
