# The retargeted logic's kit tests, as a module author adds them with -DVEXLO_LOGIC_TESTS: its own
# tests, and the kit's half of the comparison with vexlo_host.
vexlo_add_logic_test(retargeted_logic_test
  LOGIC ${CMAKE_CURRENT_LIST_DIR}/retargeted_logic.cpp
  TESTS ${CMAKE_CURRENT_LIST_DIR}/retargeted_logic_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../cross_host/kit_replay.cpp)
