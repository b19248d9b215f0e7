# Script suites of the VT220 and VT100 emulators: recorded vttest and program
# sessions (vim plain, with syntax colours, with 16- and 256-colour schemes,
# less, top, htop, mc with TERM=vt220 and TERM=ansi; htop and mc also from
# a UTF-8 locale, in UTF-8 host mode, and with TERM=vt100) replayed through
# these emulators and through libvterm, screen by screen; and vttest run live
# against the emulator and through telnet under tmux. Recordings are remade
# with vt220_scripts/record.sh.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tools ${CMAKE_CURRENT_BINARY_DIR}/tools)
set(_vt220_scripts ${CMAKE_CURRENT_LIST_DIR}/vt220_scripts)
set(_vt220_tools ${CMAKE_CURRENT_BINARY_DIR}/tools)
if(TARGET vterm_replay)
  add_test(NAME vt220_vttest_vs_libvterm COMMAND sh ${_vt220_scripts}/compare.sh ${_vt220_tools} vttest vt220)
  set_tests_properties(vt220_vttest_vs_libvterm PROPERTIES LABELS "script")
  add_test(NAME vt100_vttest_vs_libvterm COMMAND sh ${_vt220_scripts}/compare.sh ${_vt220_tools} vttest_vt100 vt100)
  set_tests_properties(vt100_vttest_vs_libvterm PROPERTIES LABELS "script")
  add_test(NAME vt220_vttest_colour_vs_libvterm
           COMMAND sh ${_vt220_scripts}/compare.sh ${_vt220_tools} vttest vt220 colour)
  set_tests_properties(vt220_vttest_colour_vs_libvterm PROPERTIES LABELS "script")
  foreach(program less vim top vim_syntax htop mc htop_utf8 mc_utf8 vim_16 vim_256)
    set(_rows vt220 ansi)
    if(program MATCHES "^vim_(16|256)$")
      set(_rows ansi)  # 16- and 256-colour schemes forced on the ansi row only
    elseif(program MATCHES "^(htop|mc)$")
      set(_rows vt220 ansi vt100)
    endif()
    foreach(row ${_rows})
      add_test(NAME vt220_${program}_${row}_vs_libvterm
               COMMAND sh ${_vt220_scripts}/compare.sh ${_vt220_tools} ${program}_${row} ${row})
      set_tests_properties(vt220_${program}_${row}_vs_libvterm PROPERTIES LABELS "script")
    endforeach()
    # The ansi row always has a colour display; the vt220 row has one under
    # telnet on a colour terminal, the usual case.
    foreach(row ${_rows})
      add_test(NAME vt220_${program}_${row}_colour_vs_libvterm
               COMMAND sh ${_vt220_scripts}/compare.sh ${_vt220_tools} ${program}_${row} ${row} colour)
      set_tests_properties(vt220_${program}_${row}_colour_vs_libvterm PROPERTIES LABELS "script")
    endforeach()
  endforeach()
else()
  ntkit_missing_dependency(vt220_vs_libvterm "libvterm (libvterm-dev) not found")
endif()
add_test(NAME vt220_vttest_live COMMAND sh ${_vt220_scripts}/vttest_live.sh ${_vt220_tools})
set_tests_properties(vt220_vttest_live PROPERTIES LABELS "script" SKIP_RETURN_CODE 77 TIMEOUT 120)
# The telnet program target is defined after this directory; the generator
# expression finds it all the same.
# mc and htop served by busybox telnetd, telnet under tmux: the pane against
# the replay of the program's own bytes; the host in the C locale and in a
# UTF-8 one.
foreach(program mc htop)
  foreach(row vt220 ansi)
    foreach(encoding c utf8)
      set(_name ${row}_${program}_telnet_tmux)
      if(encoding STREQUAL "utf8")
        set(_name ${row}_${program}_utf8_telnet_tmux)
      endif()
      add_test(NAME ${_name}
               COMMAND bash ${_vt220_scripts}/live_tmux.sh $<TARGET_FILE:telnet> ${CMAKE_SOURCE_DIR} ${_vt220_tools}
                       ${row} ${program} ${encoding})
      set_tests_properties(${_name} PROPERTIES LABELS "script;tmux;tsan" SKIP_RETURN_CODE 77 TIMEOUT 120)
    endforeach()
  endforeach()
endforeach()
foreach(row vt220 vt100)
  add_test(NAME ${row}_vttest_telnet_tmux
           COMMAND sh ${_vt220_scripts}/telnet_tmux.sh $<TARGET_FILE:telnet> ${CMAKE_SOURCE_DIR} ${row})
  set_tests_properties(${row}_vttest_telnet_tmux PROPERTIES LABELS "script;tmux;tsan" SKIP_RETURN_CODE 77 TIMEOUT 240)
endforeach()
