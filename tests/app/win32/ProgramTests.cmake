# The built Quelt.exe run under Wine (included from tests/app/CMakeLists.txt
# in Windows builds that have the program). It reads its windows' pictures
# from the screen, so no other test's windows may lie over them: it runs
# alone.
quelt_add_test(test_program SOURCES win32/QueltProgramTest.cpp LIBS quelt_test_support psapi
               PROPERTIES RUN_SERIAL TRUE)
target_compile_definitions(test_program PRIVATE QUELT_EXE="Z:$<TARGET_FILE:quelt>")
add_dependencies(test_program quelt)

# The application through the program entry, with no window to be had.
quelt_add_test(test_app_run SOURCES win32/QueltAppRunTest.cpp LIBS quelt_fw_backend quelt_images quelt_test_support)

# The package chooser and the message about a refused pick: the system's
# dialogs over the real main window.
quelt_add_test(test_app_chooser SOURCES win32/PackageChooserTest.cpp LIBS quelt_fw_backend quelt_images quelt_dialogs
               quelt_test_support)
