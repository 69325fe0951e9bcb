# The end-to-end test's own build of quelt: the program's entry and layers
# as shipped, plus TestWriteBound.cpp, which takes a shorter write bound
# from the environment. The stall test runs it; the shipped quelt reads no
# environment.
add_executable(quelt_e2e ${PROJECT_SOURCE_DIR}/app/linux/Main.cpp ${CMAKE_CURRENT_LIST_DIR}/TestWriteBound.cpp)
target_link_libraries(quelt_e2e PRIVATE quelt_app quelt_fw_backend quelt_images quelt_warnings)
target_compile_definitions(test_ui_e2e PRIVATE QUELT_E2E_EXE="$<TARGET_FILE:quelt_e2e>")
add_dependencies(test_ui_e2e quelt_e2e)
# Whole runs of the program: through a stalled transfer, and with
# termination requests during a transfer.
set_tests_properties(ui.EndToEnd PROPERTIES TIMEOUT 600)
