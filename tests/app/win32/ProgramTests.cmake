# The built Quelt.exe run under Wine (included from tests/app/CMakeLists.txt
# in Windows builds that have the program). It reads its windows' pictures
# from the screen, so no other test's windows may lie over them: it runs
# alone.
quelt_add_test(test_program SOURCES win32/QueltProgramTest.cpp LIBS quelt_test_support psapi
               PROPERTIES RUN_SERIAL TRUE)
target_compile_definitions(test_program PRIVATE QUELT_EXE="Z:$<TARGET_FILE:quelt>")
add_dependencies(test_program quelt)

# The application through the program entry, with no window to be had.
# The application's run takes the session's one-copy name, as Quelt.exe does:
# beside a running Quelt.exe it would be a second copy and hand over.
quelt_add_test(test_app_run SOURCES win32/QueltAppRunTest.cpp LIBS quelt_fw_backend quelt_images quelt_test_support
               PROPERTIES RESOURCE_LOCK QueltExe)
