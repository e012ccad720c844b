# hbx_sources(<files...>): add sources of a family to the library.
function(hbx_sources)
  target_sources(hobixopt PRIVATE ${ARGN})
endfunction()
