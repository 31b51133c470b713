# The pkg-config files of the library and of the stand-ins, kestrava.pc,
# ostrin.pc and horalib.pc, as the CMake package's kestrava::kestrava,
# kestrava::ostrin and kestrava::horalib. Each names its paths from the
# prefix the tree is installed under, which only `cmake --install` knows:
# the templates are filled in at configure time but for the prefix, and the
# prefix goes in as each file is written straight into the installed tree,
# never into the build tree, so that installs into several prefixes at
# once (the package and a test's tree) neither collide nor take each
# other's prefix. A tree that was moved afterwards is found with
# `pkg-config --define-prefix`.
set(KESTRAVA_PC_PREFIX "@KESTRAVA_PC_PREFIX@")
set(kestrava_pc_dir ${PROJECT_BINARY_DIR}/pkgconfig)
foreach(package kestrava ostrin horalib)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${package}.pc.in ${kestrava_pc_dir}/${package}.pc.in @ONLY)
  install(CODE "
    string(REGEX REPLACE \"(.)/+$\" \"\\\\1\" KESTRAVA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(kestrava_pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/${package}.pc\")
    message(STATUS \"Installing: \${kestrava_pc_file}\")
    configure_file(\"${kestrava_pc_dir}/${package}.pc.in\" \"\${kestrava_pc_file}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${kestrava_pc_file}\")")
endforeach()
