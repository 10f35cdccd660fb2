# The source lists of the shared interpreter layer and of the modules,
# for the main build and the libFuzzer build alike. QV_ROOT: the source root.
file(GLOB QV_PYLAYER_SOURCES CONFIGURE_DEPENDS ${QV_ROOT}/pylayer/*.cpp)
file(GLOB QV_ENGINE_SOURCES CONFIGURE_DEPENDS
  ${QV_ROOT}/engine/frame/*.cpp
  ${QV_ROOT}/engine/model/*.cpp
  ${QV_ROOT}/engine/live/*.cpp
  ${QV_ROOT}/engine/scan/*.cpp
  ${QV_ROOT}/engine/sizing/*.cpp)
file(GLOB QV_INSTALLER_SOURCES CONFIGURE_DEPENDS ${QV_ROOT}/installer/*.cpp)
file(GLOB QV_SIZING_SOURCES CONFIGURE_DEPENDS ${QV_ROOT}/sizing_solver/*.cpp)
# The lab's native player: its module, the native table and the live run's
# decisions held in doubles.
file(GLOB QV_LAB_SOURCES CONFIGURE_DEPENDS
  ${QV_ROOT}/lab_player/*.cpp
  ${QV_ROOT}/engine/native_table/*.cpp
  ${QV_ROOT}/engine/native_live/*.cpp)
# The lab's paired sums, a part of the lab's private module _quorvex_lab.
file(GLOB QV_LAB_PAIR_SOURCES CONFIGURE_DEPENDS ${QV_ROOT}/lab_pairs/*.cpp)
