# How every plug-in library users install is linked, whatever its format: the
# entry points of its version script exported alone, and the C++ runtime
# linked in so that no host's libstdc++ can clash with ours.
function(quillet_plugin_library target exports_map)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so" LINK_DEPENDS ${exports_map})
  target_link_options(${target} PRIVATE -Wl,--version-script=${exports_map} -Wl,--as-needed)
  if(NOT QUILLET_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--no-undefined)
  endif()
endfunction()
