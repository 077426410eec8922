# Installing and packaging.
#
# cmake --install puts the plug-in where Linux hosts look for VST 2 plug-ins
# and quillet beside it in the prefix:
#   <prefix>/${QUILLET_VST_DIR}/quillet-eq*.so   (component "plugin")
#   <prefix>/bin/quillet                         (component "tools")
#   <prefix>/${QUILLET_LV2_DIR}/quillet-eq.lv2/   (component "lv2": the LV2 bundle)
#   <prefix>/${QUILLET_VST3_DIR}/quillet-eq.vst3/ (component "vst3": the VST 3 bundle)
# The prefix is /usr unless given, so the system-wide places are /usr/lib/vst
# /usr/lib/lv2 and /usr/lib/vst3. For one user, without root: configure with
# -DQUILLET_VST_DIR=$HOME/.vst -DQUILLET_LV2_DIR=$HOME/.lv2
# -DQUILLET_VST3_DIR=$HOME/.vst3 and run cmake --install <build> --component
# plugin (or --component lv2, --component vst3).
#
# CPack makes four Debian packages for the target of the build (amd64, arm64
# or armhf): quillet-eq (the VST 2 plug-in), quillet-eq-lv2 (the LV2 edition),
# quillet-eq-vst3 (the VST 3 edition) and quillet-eq-tools (quillet). The LV2 edition is a package of its own so
# that an LV2-only system (a pedalboard, a synth box) installs it without a
# VST 2 library no host of it can load, and a VST 2 user gets no LV2 files.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
endif()
set(QUILLET_VST_DIR "lib/vst" CACHE PATH
    "Folder for the plug-in: relative to the prefix, or absolute (for example $HOME/.vst)")

set(QUILLET_LV2_DIR "lib/lv2" CACHE PATH
    "Folder for the LV2 bundle: relative to the prefix, or absolute (for example $HOME/.lv2)")

install(TARGETS quillet-eq LIBRARY DESTINATION ${QUILLET_VST_DIR} COMPONENT plugin)
if(TARGET quillet-eq-lv2)
  install(TARGETS quillet-eq-lv2 LIBRARY DESTINATION ${QUILLET_LV2_DIR}/quillet-eq.lv2 COMPONENT lv2)
  install(FILES ${QUILLET_LV2_BUNDLE}/manifest.ttl ${QUILLET_LV2_BUNDLE}/quillet-eq.ttl
                ${QUILLET_LV2_BUNDLE}/presets.ttl
          DESTINATION ${QUILLET_LV2_DIR}/quillet-eq.lv2 COMPONENT lv2)
endif()
set(QUILLET_VST3_DIR "lib/vst3" CACHE PATH
    "Folder for the VST 3 bundle: relative to the prefix, or absolute (for example $HOME/.vst3)")
if(TARGET quillet-eq-vst3)
  install(TARGETS quillet-eq-vst3 LIBRARY
          DESTINATION ${QUILLET_VST3_DIR}/quillet-eq.vst3/${QUILLET_VST3_BINARY_DIR} COMPONENT vst3)
endif()
if(TARGET quillet)
  install(TARGETS quillet RUNTIME DESTINATION bin COMPONENT tools)
endif()

# Debian's name for the target's architecture: CPack would otherwise ask
# dpkg, which names the build machine's.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(quillet_deb_arch arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(quillet_deb_arch armhf)
else()
  set(quillet_deb_arch amd64)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet-eq)
set(CPACK_PACKAGE_VENDOR "Lantern Audio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lantern Audio")
# Packages install under /usr whatever prefix this build would install to.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin)
if(TARGET quillet-eq-lv2)
  list(APPEND CPACK_COMPONENTS_ALL lv2)
endif()
if(TARGET quillet-eq-vst3)
  list(APPEND CPACK_COMPONENTS_ALL vst3)
endif()
if(TARGET quillet)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
# Each description's first line is its package's summary.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${quillet_deb_arch})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)

# What processor each architecture's build needs, and what an older one
# costs: every build runs on its architecture's Debian baseline and takes its
# fast path only where the processor reports the instruction set (figures:
# guest instructions per stereo frame at 44.1 kHz, steady state).
if(quillet_deb_arch STREQUAL "armhf")
  set(quillet_processor_note
      "\nRuns on any ARMv7-A processor with VFPv3-D16 (Debian's armhf baseline).\nWith VFPv4 (Cortex-A7, A15, A17, ARMv8 in 32-bit mode) it takes its fast\npath, about 520 instructions per stereo frame. Without it (Cortex-A8, A9:\nBeagleBone, i.MX6, Zynq-7000) it computes the same bits with the C\nlibrary's exact fused multiply-add, about 18500 instructions per frame (36\ntimes as many, 820 million a second at 44.1 kHz): more than a 1 GHz\nCortex-A8 runs in real time, and most or all of a 1 GHz Cortex-A9 for one\ninstance. It never stops a host on either.")
elseif(quillet_deb_arch STREQUAL "amd64")
  set(quillet_processor_note
      "\nRuns on any x86-64 processor. With AVX2 and FMA (Intel Haswell, AMD\nExcavator and Zen, and later) it takes its fast path. Older processors\n(Nehalem, Sandy Bridge, Ivy Bridge) get the same bits through the C\nlibrary's exact fused multiply-add, at about 90 times the instructions and\nmost of a core per instance: meant for checking sessions, not for mixing.")
else()
  set(quillet_processor_note
      "\nRuns on any ARMv8-A processor (Debian's arm64 baseline), at full speed.")
endif()

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME quillet-eq)
set(CPACK_DEBIAN_PLUGIN_DESCRIPTION
    "Model Quillet EQ, a console equaliser VST 2 plug-in\nStereo console equaliser: switchable HP and LP filters, four bands (HF, HM,\nLM, LF), output gain, EQ In, Phase, Power and three meters, for hosts that\nload VST 2 plug-ins from /usr/lib/vst.${quillet_processor_note}")
# The library needs only libc and libm (the C++ runtime is linked in);
# glibc 2.36 is the newest symbol version it refers to.
set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS "libc6 (>= 2.36)")

set(CPACK_DEBIAN_LV2_PACKAGE_NAME quillet-eq-lv2)
set(CPACK_DEBIAN_LV2_DESCRIPTION
    "Model Quillet EQ, a console equaliser LV2 plug-in\nThe same stereo console equaliser as the VST 2 plug-in, for hosts that load\nLV2 plug-ins from /usr/lib/lv2: the same sound bit for bit, the six factory\nprograms as presets, and a saved state that loads in either edition.${quillet_processor_note}")
set(CPACK_DEBIAN_LV2_PACKAGE_DEPENDS "libc6 (>= 2.36)")

set(CPACK_DEBIAN_VST3_PACKAGE_NAME quillet-eq-vst3)
set(CPACK_DEBIAN_VST3_DESCRIPTION
    "Model Quillet EQ, a console equaliser VST 3 plug-in\nThe same stereo console equaliser as the VST 2 plug-in, for hosts that load\nVST 3 plug-ins from /usr/lib/vst3: the same sound bit for bit, the six factory\nprograms as the host's presets, Power as the host's bypass, and a saved state\nthat loads in every edition.${quillet_processor_note}")
set(CPACK_DEBIAN_VST3_PACKAGE_DEPENDS "libc6 (>= 2.36)")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME quillet-eq-tools)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "quillet, a command-line host for Model Quillet EQ\nShows, renders audio files through, and measures Model Quillet EQ or any\nother Linux VST 2 plug-in.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS
    "quillet-eq (= ${PROJECT_VERSION}), libc6 (>= 2.36), libstdc++6 (>= 12), libgcc-s1, libsndfile1 (>= 1.0.31), libpng16-16 (>= 1.6.2)")

include(CPack)
