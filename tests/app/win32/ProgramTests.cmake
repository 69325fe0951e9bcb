# The built Quelt.exe run under Wine (included from tests/app/CMakeLists.txt
# in Windows builds that have the program). It reads its windows' pictures
# from the screen, so no other test's windows may lie over them: it runs
# alone.
quelt_add_test(test_program SOURCES win32/QueltProgramTest.cpp LIBS quelt_test_support psapi
               PROPERTIES RUN_SERIAL TRUE)
target_compile_definitions(test_program PRIVATE QUELT_EXE="Z:$<TARGET_FILE:quelt>")
add_dependencies(test_program quelt)

# Figures for the screen change on the Win32 backend (run by hand under
# Wine; not a test).
add_executable(bench_ui_screen_win32 win32/ScreenChangeBench.cpp)
target_link_libraries(bench_ui_screen_win32 PRIVATE quelt_core quelt_fw_backend quelt_images quelt_dialogs quelt_warnings)
