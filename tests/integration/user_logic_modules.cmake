# Modules that show the surface user logic writes against: one whose logic defines only
# userMessage, and one whose logic uses names that the module uses inside. Built on every preset,
# the product's (win32) included, where no tests are built.
vexlo_add_module(vexlo_test_message_only ${CMAKE_CURRENT_LIST_DIR}/message_only_logic.c)
vexlo_add_module(vexlo_test_user_names ${CMAKE_CURRENT_LIST_DIR}/user_names_logic.cpp)
