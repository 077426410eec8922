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

# Installed binaries lose what Debian strips from its own (dh_strip): the
# symbol tables and the .comment and .note sections. The plug-in's code is
# untouched.
function(quillet_strip_installed folder file)
  if(QUILLET_SANITIZE OR NOT CMAKE_STRIP)
    return()
  endif()
  if(IS_ABSOLUTE "${folder}")
    set(installed "\$ENV{DESTDIR}${folder}/${file}")
  else()
    set(installed "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}/${file}")
  endif()
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                                        --remove-section=.note \"${installed}\" COMMAND_ERROR_IS_FATAL ANY)"
          ${ARGN})
endfunction()

install(TARGETS quillet-eq LIBRARY DESTINATION ${QUILLET_VST_DIR} COMPONENT plugin)
quillet_strip_installed(${QUILLET_VST_DIR} $<TARGET_FILE_NAME:quillet-eq> COMPONENT plugin)
if(TARGET quillet-eq-lv2)
  install(TARGETS quillet-eq-lv2 LIBRARY DESTINATION ${QUILLET_LV2_DIR}/quillet-eq.lv2 COMPONENT lv2)
  quillet_strip_installed(${QUILLET_LV2_DIR}/quillet-eq.lv2 $<TARGET_FILE_NAME:quillet-eq-lv2> COMPONENT lv2)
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
  quillet_strip_installed(bin $<TARGET_FILE_NAME:quillet> COMPONENT tools)
  if(TARGET quillet-manual-page)
    install(FILES ${QUILLET_MANUAL_PAGE} DESTINATION share/man/man1 COMPONENT tools)
  endif()
endif()

# What Debian asks of every package: /usr/share/doc/<package>/copyright (the
# licence, machine-readable, made from LICENSE) and changelog.gz (the
# project's changelog, with the package's name in its entries).
set(QUILLET_MAINTAINER "Lantern Audio <packages@lantern-audio.com>")
set(QUILLET_COPYRIGHT "2026 Lantern Audio")
file(READ ${CMAKE_SOURCE_DIR}/LICENSE quillet_license)
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" quillet_license "${quillet_license}")
string(REGEX REPLACE "\n+$" "" quillet_license "${quillet_license}")
string(REGEX REPLACE "\n\n" "\n.\n" quillet_license "${quillet_license}")
string(REPLACE "\n" "\n " quillet_license "${quillet_license}")
set(QUILLET_LICENSE_TEXT " ${quillet_license}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog quillet_changelog_top LIMIT_COUNT 1)
if(NOT quillet_changelog_top MATCHES "^PACKAGE \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog has no entry for ${PROJECT_VERSION} at its top")
endif()
file(READ ${CMAKE_SOURCE_DIR}/cmake/debian/changelog quillet_changelog)
function(quillet_package_docs component package)
  set(folder ${CMAKE_BINARY_DIR}/debian/${package})
  file(MAKE_DIRECTORY ${folder})
  string(REGEX REPLACE "(^|\n)PACKAGE " "\\1${package} " changelog "${quillet_changelog}")
  file(WRITE ${folder}/changelog "${changelog}")
  # gzip -9n: the most compression and no time stamp, as Debian wants.
  execute_process(COMMAND gzip -9nf ${folder}/changelog COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${folder}/changelog.gz
          DESTINATION share/doc/${package} COMPONENT ${component})
endfunction()
quillet_package_docs(plugin quillet-eq)
if(TARGET quillet-eq-lv2)
  quillet_package_docs(lv2 quillet-eq-lv2)
endif()
if(TARGET quillet-eq-vst3)
  quillet_package_docs(vst3 quillet-eq-vst3)
endif()
if(TARGET quillet)
  quillet_package_docs(tools quillet-eq-tools)
endif()

set(quillet_deb_arch ${QUILLET_DEBIAN_ARCH})

# Uninstalling: each `cmake --install` adds the files it put in place (as
# they are on disk, under DESTDIR if given) to a list in the build folder;
# cmake -P <build>/uninstall.cmake removes them. Installs into CPack's
# staging folders are not listed.
set(QUILLET_INSTALLED_LIST ${CMAKE_BINARY_DIR}/installed-files.txt)
configure_file(${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake.in ${CMAKE_BINARY_DIR}/uninstall.cmake @ONLY)
install(CODE "
  if(NOT \"\$ENV{DESTDIR}\" MATCHES \"/_CPack_Packages/\")
    set(quillet_listed \"\")
    if(EXISTS \"${QUILLET_INSTALLED_LIST}\")
      file(STRINGS \"${QUILLET_INSTALLED_LIST}\" quillet_listed)
    endif()
    foreach(quillet_file \${CMAKE_INSTALL_MANIFEST_FILES})
      list(APPEND quillet_listed \"\$ENV{DESTDIR}\${quillet_file}\")
    endforeach()
    list(REMOVE_DUPLICATES quillet_listed)
    list(JOIN quillet_listed \"\\n\" quillet_listed)
    file(WRITE \"${QUILLET_INSTALLED_LIST}\" \"\${quillet_listed}\\n\")
  endif()" ALL_COMPONENTS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet-eq)
set(CPACK_PACKAGE_VENDOR "Lantern Audio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUILLET_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLET_MAINTAINER}")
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
      "\nRuns on any ARMv7-A processor with VFPv3-D16 (Debian's armhf baseline).\nWith VFPv4 (Cortex-A7, A15, A17, ARMv8 in 32-bit mode) it takes its fast\npath, about 440 instructions per stereo frame. Without it (Cortex-A8, A9:\nBeagleBone, i.MX6, Zynq-7000) it runs a plain path, about 450 instructions\nper frame, each product rounded before its add: within -132 dBFS (2 units\nof a full-scale float sample) of the fused render. QUILLET_EXACT_FMA=1 in\nthe environment gives the same bits as the fused path there too, at 42\ntimes the cost.")
elseif(quillet_deb_arch STREQUAL "amd64")
  set(quillet_processor_note
      "\nRuns on any x86-64 processor. With AVX2 and FMA (Intel Haswell, AMD\nExcavator and Zen, and later) it takes its fast path. Older processors\n(Nehalem, Sandy Bridge, Ivy Bridge; Atom, Celeron and Pentium up to Jasper\nLake) run a plain SSE2 path at about 1.8 times the instructions, each\nproduct rounded before its add: within -132 dBFS (2 units of a full-scale\nfloat sample) of the fused render. QUILLET_EXACT_FMA=1 in the environment\ngives the same bits as the fused path there too, at about 100 times the\ncost.")
else()
  set(quillet_processor_note
      "\nRuns on any ARMv8-A processor (Debian's arm64 baseline), at full speed.")
endif()

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME quillet-eq)
set(CPACK_DEBIAN_PLUGIN_DESCRIPTION
    "Model Quillet EQ, a console equaliser VST 2 plug-in\nStereo console equaliser: switchable HP and LP filters, four bands (HF, HM,\nLM, LF), output gain, EQ In, Phase, Power and three meters, for hosts that\nload VST 2 plug-ins from /usr/lib/vst.${quillet_processor_note}")
# The library needs only libc and libm (the C++ runtime is linked in), and
# no symbol version newer than glibc 2.31 (cmake/portable.cmake).
set(CPACK_DEBIAN_PLUGIN_PACKAGE_DEPENDS "libc6 (>= 2.31)")
set(CPACK_DEBIAN_PLUGIN_PACKAGE_PROVIDES vst-plugin)

set(CPACK_DEBIAN_LV2_PACKAGE_NAME quillet-eq-lv2)
set(CPACK_DEBIAN_LV2_DESCRIPTION
    "Model Quillet EQ, a console equaliser LV2 plug-in\nThe same stereo console equaliser as the VST 2 plug-in, for hosts that load\nLV2 plug-ins from /usr/lib/lv2: the same sound bit for bit, the six factory\nprograms as presets, and a saved state that loads in either edition.${quillet_processor_note}")
set(CPACK_DEBIAN_LV2_PACKAGE_DEPENDS "libc6 (>= 2.31)")
set(CPACK_DEBIAN_LV2_PACKAGE_PROVIDES lv2-plugin)

set(CPACK_DEBIAN_VST3_PACKAGE_NAME quillet-eq-vst3)
set(CPACK_DEBIAN_VST3_DESCRIPTION
    "Model Quillet EQ, a console equaliser VST 3 plug-in\nThe same stereo console equaliser as the VST 2 plug-in, for hosts that load\nVST 3 plug-ins from /usr/lib/vst3: the same sound bit for bit, the six factory\nprograms as the host's presets, Power as the host's bypass, and a saved state\nthat loads in every edition.${quillet_processor_note}")
set(CPACK_DEBIAN_VST3_PACKAGE_DEPENDS "libc6 (>= 2.31)")
set(CPACK_DEBIAN_VST3_PACKAGE_PROVIDES vst3-plugin)

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME quillet-eq-tools)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "quillet, a command-line host for Model Quillet EQ\nShows, renders audio files through, and measures Model Quillet EQ or any\nother Linux VST 2 plug-in.")
# The libraries quillet links come from dpkg-shlibdeps; the plug-in it loads
# by default and the font its plots are written in are named here.
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "quillet-eq (= ${PROJECT_VERSION}), fonts-dejavu-core")

include(CPack)
