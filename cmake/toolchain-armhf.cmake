# Debian's arm-linux-gnueabihf cross compiler, for Debian's armhf baseline:
# ARMv7-A with VFPv3-D16 (Cortex-A8 and A9 boards have no VFPv4). Fused
# multiply-adds are glibc's exact fma here; the VFPv4 kernel and the fused
# twins (vfma.f64) run where the processor reports VFPv4. No NEON, so that no
# single-precision vector code flushes differently from the scalar unit.
# Tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;/usr/arm-linux-gnueabihf)
set(QUILLET_ARCH_SUFFIX "-armhf" CACHE STRING "" FORCE)
set(QUILLET_ARCH_FLAGS "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard" CACHE STRING "" FORCE)
set(QUILLET_OBJDUMP arm-linux-gnueabihf-objdump)
set(QUILLET_READELF arm-linux-gnueabihf-readelf)
set(QUILLET_NM arm-linux-gnueabihf-nm)
# Libraries of the target from Debian's multiarch packages (libsndfile, FFTW
# and cairo for the command-line host) live in /usr/lib/arm-linux-gnueabihf.
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
list(APPEND CMAKE_FIND_ROOT_PATH /)
