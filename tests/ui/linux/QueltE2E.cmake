# The end-to-end test's own build of quelt: the program's entry and layers
# as shipped, plus TestTunables.cpp, which takes shorter times (title,
# settle, restart poll, write bound) from the environment. Every case but
# one runs it; the shipped quelt reads no environment, and one whole update
# runs it at its real times.
add_executable(quelt_e2e ${PROJECT_SOURCE_DIR}/app/linux/Main.cpp ${CMAKE_CURRENT_LIST_DIR}/TestTunables.cpp)
target_link_libraries(quelt_e2e PRIVATE quelt_app quelt_fw_backend quelt_images quelt_warnings)
target_compile_definitions(test_ui_e2e PRIVATE QUELT_E2E_EXE="$<TARGET_FILE:quelt_e2e>")
add_dependencies(test_ui_e2e quelt_e2e)
